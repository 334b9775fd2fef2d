// The index view's commands and contextual menu, in the real index window.

#include "AlertAnswer.h"
#include "CCriteria.h"
#include "CIndexDoc.h"
#include "CIndexItem.h"
#include "CIndexModel.h"
#include "CIndexToolbar.h"
#include "CIndexView.h"
#include "CSearchTask.h"
#include "CInfoView.h"
#include "ErrorCodes.h"
#include "ErrorReport.h"
#include "FontFile.h"
#include "FieldKeys.h"
#include "IndexWindowTest.h"
#include "LControl.h"
#include "LDocument.h"
#include "LMenuBar.h"
#include "LStdControls.h"
#include "LThread.h"
#include "LWindow.h"
#include "LocalizedStrings.h"
#include "NetTestServers.h"
#include "Offscreen.h"
#include "OpenWithMenu.h"
#include "Preferences.h"
#include "StoredSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <functional>
#include <vector>

namespace {

class IndexCommands : public IndexWindowTest {
protected:
    void SetUp() override
    {
        IndexWindowTest::SetUp();
        SetPrefBoolean("SaveViewSettingsCloseWindow", false);
        SetPrefBoolean("IndexShowToolbar", true);
        SetErrorNotificationPoster([this](const SErrorReport& report) {
            reports.push_back(report.listID == 500 ? 100000 + report.messageIndex : -report.messageIndex);
        });
        doc = new CIndexDoc(nullptr, {}, false, false);
        view = dynamic_cast<CIndexView*>(doc->GetIndexViewPane());
        ASSERT_TRUE(view);
        doc->SetDescriptor(QStringLiteral("Harbour"));
        for (const char* name : { "delta.jpg", "alpha.jpg", "echo.jpg", "charlie.jpg", "bravo.jpg" }) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor(40, 120, 200));
            ASSERT_TRUE(image.save(mDir + "/" + name, "JPEG"));
            view->InsertItem(new CIndexItem(QUrl::fromLocalFile(mDir + "/" + name)), kInsertAtEnd, false, false);
        }
        doc->ShowWindow();
        LCommander::SwitchTarget(view);
    }
    void TearDown() override
    {
        gIndexWindowLocked = false;
        SetErrorNotificationPoster(nullptr);
        IndexWindowTest::TearDown();
    }

    bool Enabled(CommandT command)
    {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = noMark;
        Str255 name;
        view->ProcessCommandStatus(command, enabled, usesMark, mark, name);
        return enabled;
    }
    QStringList Names() const
    {
        QStringList names;
        for (CIndexItem* item : view->GetItemList())
            names << item->GetName();
        return names;
    }
    void Select(std::initializer_list<SInt32> indexes)
    {
        view->DeselectAll();
        for (SInt32 index : indexes)
            view->SelectIndex(index);
    }
    // The contextual menu's items: their commands, with submenus' titles.
    std::vector<CommandT> MenuCommands()
    {
        QMenu menu;
        view->AddItems(&menu);
        std::vector<CommandT> commands;
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                commands.push_back(MenuItemCommand(action));
        return commands;
    }

    LMenuBar bar { 128 };
    CIndexDoc* doc = nullptr;
    CIndexView* view = nullptr;
    std::vector<SInt32> reports;
};

bool Contains(const std::vector<CommandT>& commands, CommandT command)
{
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

} // namespace

TEST_F(IndexCommands, EachStatusFollowsSelectionFilterAndLocks)
{
    view->SortBy(kFieldName);
    struct Row {
        CommandT command;
        bool none, one, listLocked;
    };
    const Row rows[] = {
        { cmd_SelectAll, true, true, true },
        { cmd_Copy, false, true, true },
        { cmd_Clear, false, true, false },
        { cmd_TrashSelection, false, true, false },
        { cmd_ShowSelectedOnly, false, true, true },
        { cmd_ShowAllItems, false, false, false },
        { cmd_ReverseSortOrder, true, true, false },
        { kFieldName + kSortCommandOffset, true, true, false },
        { kFirstColumnCommand + 4, true, true, true },
        { cmd_ExportFiles, true, true, true },
        { cmd_UploadItems, true, true, true },
        { cmd_DownloadAgain, false, false, false }, // no item came from a server
        { cmd_NewIndexFromSelection, false, true, true },
        { cmd_ItemInfo, false, true, true },
        { cmd_ToggleFullScreen, true, true, true },
        { cmd_LockScreen, true, true, true },
        { SyntheticCommandForMenuItem(kSortFieldMenuID, 1), true, true, false },
    };
    for (const Row& row : rows) {
        view->DeselectAll();
        EXPECT_EQ(Enabled(row.command), row.none) << row.command << " with nothing selected";
        Select({ 2 });
        EXPECT_EQ(Enabled(row.command), row.one) << row.command << " with one selected";
        view->LockItemList();
        EXPECT_EQ(Enabled(row.command), row.listLocked) << row.command << " with the list locked";
        view->UnlockItemList();
        gIndexWindowLocked = true;
        EXPECT_FALSE(Enabled(row.command)) << row.command << " with the screen locked";
        gIndexWindowLocked = false;
    }
    // An item that came from a server can be downloaded again when selected, or
    // with nothing selected once its file here is gone.
    CIndexItem* downloaded = view->GetModel().ItemAt(2);
    view->GetModel().SetItemField(downloaded, kFieldRemoteURL, QStringLiteral("ftp://127.0.0.1/photos/") + downloaded->GetName());
    Select({ 2 });
    EXPECT_TRUE(Enabled(cmd_DownloadAgain));
    Select({ 1 });
    EXPECT_FALSE(Enabled(cmd_DownloadAgain));
    view->DeselectAll();
    EXPECT_FALSE(Enabled(cmd_DownloadAgain)) << "its file is here";
    ASSERT_TRUE(QFile::remove(downloaded->GetURL().toLocalFile()));
    Select({ 1 });
    view->DeselectAll();
    EXPECT_TRUE(Enabled(cmd_DownloadAgain));

    // Filtered, Show All comes on.
    Select({ 1, 3 });
    view->ObeyCommand(cmd_ShowSelectedOnly, nullptr);
    EXPECT_TRUE(Enabled(cmd_ShowAllItems));
}

TEST_F(IndexCommands, SelectedFontsAreActivatedFromTheMenuTheContextualMenuAndTheToolbar)
{
    const QString font = mDir + "/Symbols.otf";
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("fonts/StandardSymbolsPS.otf")), font));
    view->InsertItem(new CIndexItem(QUrl::fromLocalFile(font)), kInsertAtEnd, false, false);
    // Both are in the Index menu and the toolbar's palette, and are on only for fonts.
    LMenu* index = bar.FetchMenu(131);
    ASSERT_TRUE(index);
    for (CommandT command : { cmd_ActivateFonts, cmd_DeactivateFonts }) {
        EXPECT_GT(index->IndexFromCommand(command), 0) << command;
        QStringList allowed;
        doc->GetToolbar()->CopyAllowedIdentifiers(allowed);
        EXPECT_TRUE(allowed.contains(CToolbar::CopyIdentifierForCommand(command))) << command;
    }
    Select({ 1 });
    EXPECT_FALSE(Enabled(cmd_ActivateFonts));
    EXPECT_FALSE(Contains(MenuCommands(), cmd_ActivateFonts));
    Select({ 1, 6 });
    EXPECT_TRUE(Enabled(cmd_ActivateFonts));
    EXPECT_TRUE(Enabled(cmd_DeactivateFonts));
    const std::vector<CommandT> offered = MenuCommands();
    EXPECT_TRUE(Contains(offered, cmd_ActivateFonts));
    EXPECT_TRUE(Contains(offered, cmd_DeactivateFonts));

    view->ProcessCommand(cmd_ActivateFonts);
    EXPECT_TRUE(IsFontFileActivated(font));
    view->ProcessCommand(cmd_DeactivateFonts);
    EXPECT_FALSE(IsFontFileActivated(font));
}

TEST_F(IndexCommands, FontAndDownloadStatesFollowTheItemsAndTheSelectionByTheirCounts)
{
    const QString font = mDir + "/Symbols.otf";
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("fonts/StandardSymbolsPS.otf")), font));
    view->InsertItem(new CIndexItem(QUrl::fromLocalFile(font)), kInsertAtEnd, false, false);
    CIndexModel& model = view->GetModel();
    CIndexItem* bravo = model.ItemAt(5);
    const QString bravoFile = bravo->GetURL().toLocalFile();
    const auto take = [&](CIndexItem* item) { delete model.TakeItemAt(model.GetIndexOfItem(item)); };
    struct Step {
        const char* what;
        std::function<void()> act;
        SInt32 fonts, remote, gone;
        bool fontsOn, downloadOn;
    };
    const Step steps[] = {
        { "a range with the font", [&] { model.SetRangeSelected(4, 6, true); }, 1, 0, 0, true, false },
        { "a selected photo made remote",
            [&] { model.SetItemField(bravo, kFieldRemoteURL, QStringLiteral("ftp://127.0.0.1/photos/bravo.jpg")); },
            1, 1, 0, true, true },
        { "the range's photos deselected", [&] { model.SetRangeSelected(4, 5, false); }, 1, 0, 0, true, false },
        { "nothing selected, its copy here", [&] { model.DeselectAll(); }, 0, 0, 0, false, false },
        { "its copy removed, a click and back",
            [&] {
                QFile::remove(bravoFile);
                model.SelectIndex(1);
                model.DeselectAll();
            },
            0, 0, 1, false, true },
        { "everything selected", [&] { model.SelectAll(); }, 1, 1, 1, true, true },
        { "the font removed", [&] { take(model.ItemAt(6)); }, 0, 1, 1, false, true },
        { "the remote item removed", [&] { take(bravo); }, 0, 0, 0, false, false },
        { "nothing selected", [&] { model.DeselectAll(); }, 0, 0, 0, false, false },
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(model.CountSelectedFonts(), step.fonts) << step.what;
        EXPECT_EQ(model.CountSelectedRemoteItems(), step.remote) << step.what;
        EXPECT_EQ(model.CountGoneCopies(), step.gone) << step.what;
        EXPECT_EQ(Enabled(cmd_ActivateFonts), step.fontsOn) << step.what;
        EXPECT_EQ(Enabled(cmd_DeactivateFonts), step.fontsOn) << step.what;
        EXPECT_EQ(Enabled(cmd_DownloadAgain), step.downloadOn) << step.what;
    }
}

TEST_F(IndexCommands, StatusesReachTheToolbarAndNamesFollowConfirmDelete)
{
    CToolbar* toolbar = doc->GetToolbar();
    ASSERT_TRUE(toolbar);
    QAction* trash = toolbar->FindItem(CToolbar::CopyIdentifierForCommand(cmd_TrashSelection));
    ASSERT_TRUE(trash);
    view->DeselectAll();
    Enabled(cmd_TrashSelection);
    EXPECT_FALSE(trash->isEnabled());
    Select({ 1 });
    Enabled(cmd_TrashSelection);
    EXPECT_TRUE(trash->isEnabled());

    for (bool confirm : { true, false }) {
        SetPrefBoolean("ConfirmDelete", confirm);
        Boolean enabled = false, usesMark = false;
        UInt16 mark = noMark;
        Str255 name;
        view->ProcessCommandStatus(cmd_TrashSelection, enabled, usesMark, mark, name);
        EXPECT_EQ(PStringToQString(name), CopyLocalizedString(confirm ? QStringLiteral("600:61") : QStringLiteral("MOVE_TO_TRASH_ITEM")));
        view->ProcessCommandStatus(cmd_Clear, enabled, usesMark, mark, name);
        EXPECT_EQ(PStringToQString(name), CopyLocalizedString(confirm ? QStringLiteral("600:70") : QStringLiteral("600:71")));
    }
}

TEST_F(IndexCommands, SortingFromTheMenusAndReversing)
{
    view->ObeyCommand(kFieldName + kSortCommandOffset, nullptr);
    EXPECT_EQ(Names(), QStringList({ "alpha.jpg", "bravo.jpg", "charlie.jpg", "delta.jpg", "echo.jpg" }));
    EXPECT_TRUE(doc->IsModified());
    view->ObeyCommand(cmd_ReverseSortOrder, nullptr);
    EXPECT_EQ(Names().first(), "echo.jpg");
    EXPECT_EQ(view->GetSortOrder(), 1);
    // The sort field menu keeps the direction and checks its field.
    std::unique_ptr<LMenu> fields = LMenu::Load(kFieldMenuID);
    const SInt16 nameItem = fields->IndexFromCommand(kFieldName);
    view->ObeyCommand(SyntheticCommandForMenuItem(kSortFieldMenuID, nameItem), nullptr);
    EXPECT_EQ(Names().first(), "echo.jpg");
    Boolean enabled = false, usesMark = false;
    UInt16 mark = noMark;
    Str255 name;
    view->ProcessCommandStatus(SyntheticCommandForMenuItem(kSortFieldMenuID, nameItem), enabled, usesMark, mark, name);
    EXPECT_EQ(mark, UInt16(checkMark));
    // Locked, the menus sort nothing.
    view->LockItemList();
    view->ObeyCommand(cmd_ReverseSortOrder, nullptr);
    view->UnlockItemList();
    EXPECT_EQ(Names().first(), "echo.jpg");
}

TEST_F(IndexCommands, AColumnTurnedOffAndOnComesBackAtTheEnd)
{
    const std::vector<SInt32> before = view->GetColumns(view->GetViewMode());
    ASSERT_GE(before.size(), 1u);
    const SInt32 first = before.front();
    view->ObeyCommand(first, nullptr);
    EXPECT_FALSE(view->HasColumn(first));
    view->ObeyCommand(first, nullptr);
    EXPECT_EQ(view->GetColumns(view->GetViewMode()).back(), first);
    EXPECT_EQ(view->GetColumns(view->GetViewMode()).size(), before.size());
}

TEST_F(IndexCommands, ShowSelectedOnlyReplacesAnOpenFilterAndShowAllEndsIt)
{
    Select({ 4, 2 });
    view->ObeyCommand(cmd_ShowSelectedOnly, nullptr);
    EXPECT_TRUE(view->IsFiltered());
    EXPECT_EQ(Names(), QStringList({ "alpha.jpg", "charlie.jpg" })); // in the index's order
    EXPECT_EQ(view->GetWindowTitle(), "Harbour [" + CopyLocalizedString(QStringLiteral("600:136")) + "]");
    // With the filter open, the selection within it becomes the filter.
    Select({ 2 });
    view->ObeyCommand(cmd_ShowSelectedOnly, nullptr);
    EXPECT_EQ(Names(), QStringList({ "charlie.jpg" }));
    EXPECT_EQ(view->GetWindowTitle(), "Harbour [" + CopyLocalizedString(QStringLiteral("600:136")) + "]");
    view->ObeyCommand(cmd_ShowAllItems, nullptr);
    EXPECT_FALSE(view->IsFiltered());
    EXPECT_EQ(view->CountItems(), 5);
}

TEST_F(IndexCommands, ItemsWithProblemsAreSelectedAndNoneIsReported)
{
    view->ObeyCommand(cmd_SelectProblemItems, nullptr);
    EXPECT_EQ(view->CountSelectedItems(), 0);
    EXPECT_EQ(reports, std::vector<SInt32>({ kMsgIndexView }));
    ASSERT_TRUE(QFile::remove(mDir + "/echo.jpg"));
    Select({ 1 });
    view->ObeyCommand(cmd_SelectProblemItems, nullptr);
    ASSERT_EQ(view->CountSelectedItems(), 1);
    EXPECT_EQ(view->GetModel().SelectedItems().front()->GetName(), "echo.jpg");
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(IndexCommands, ProblemsAreFoundByTheSearchAndComeIntoSightWhenSelected)
{
    // Enough pictures that the last ones lie below the window, in the grid and in the list.
    for (int i = 0; i < 60; ++i) {
        const QString path = mDir + QStringLiteral("/more%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(QFile::copy(mDir + "/alpha.jpg", path));
        view->InsertItem(new CIndexItem(QUrl::fromLocalFile(path)), kInsertAtEnd, false, false);
    }
    QApplication::processEvents();
    ASSERT_TRUE(QFile::remove(mDir + "/more59.jpg"));
    ASSERT_EQ(view->GetScrollPosition().v, 0);
    view->ObeyCommand(cmd_SelectProblemItems, nullptr);
    ASSERT_EQ(view->CountSelectedItems(), 1);
    EXPECT_EQ(view->GetModel().SelectedItems().front()->GetName(), "more59.jpg");
    EXPECT_GT(view->GetScrollPosition().v, 0) << "the grid shows the item found";

    doc->ObeyCommand(kCmdListView, nullptr);
    QApplication::processEvents();
    auto* list = dynamic_cast<LDataBrowser*>(doc->GetListViewPane());
    ASSERT_TRUE(list);
    QTreeView* tree = list->GetControlRef();
    tree->scrollToTop();
    view->ObeyCommand(cmd_SelectProblemItems, nullptr);
    const QRect row = tree->visualRect(tree->selectionModel()->selectedRows().value(0));
    EXPECT_TRUE(tree->viewport()->rect().intersects(row)) << "the list shows the item found";

    // The stored search "Items With Errors" finds the same, and a name finds its item
    // as the index shows it, without its extension.
    SetPrefBoolean("ShowFileExtension", false);
    auto search = [&](SInt32 field, SInt32 selector, const QString& value) {
        auto* task = new CSearchTask(QStringLiteral("601:39"), view->GetModel(), kSearchKindSearch);
        task->SetResultAction(kResultShowFilter);
        task->AddCriterion(std::make_unique<CCriteria>(field, selector, value));
        for (CIndexItem* item : view->GetItemList())
            task->InsertItem(item, kInsertAtEnd);
        task->Start();
        EXPECT_TRUE(LThread::RunUntil([&] { return view->CountRunningSearches() == 0; }, 10000));
        QStringList found;
        for (CIndexItem* item : view->GetItemList())
            found << item->GetName();
        view->ShowAllItems(true);
        return found;
    };
    EXPECT_EQ(search(kFieldError, kSelectorIsSet, QStringLiteral("1")), QStringList { "more59.jpg" });
    EXPECT_EQ(search(kFieldName, kSelectorIs, QStringLiteral("echo")), QStringList { "echo.jpg" });
    EXPECT_EQ(search(kFieldName, kSelectorIs, QStringLiteral("Echo.JPG")), QStringList { "echo.jpg" });
    EXPECT_EQ(search(kFieldName, kSelectorIsNot, QStringLiteral("echo")).size(), 64);
}

TEST_F(IndexCommands, ASelectedPictureSlidesIntoPlaceWhenThePreferencesAsk)
{
    const IndexViewServices& drawn = *view;
    // The pictures are drawn, not the files' icons.
    for (SInt32 index = 1; index <= view->CountItems(); ++index) {
        CIndexItem* item = nullptr;
        view->GetItemAt(index, item);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(index * 60, 200, 200));
        item->SetDisplayPicture(std::make_unique<Offscreen>(picture));
    }
    auto cellPicture = [&](SInt32 index) {
        QRect cell;
        view->GetCellRect(index, cell);
        return view->grab(cell).toImage();
    };
    Select({ 1 });
    view->setFocus();
    QApplication::processEvents();
    QTest::qWait(50);

    // Off: the picture is in place at once.
    SetPrefBoolean("ShowSlideEffect", false);
    QTest::keyClick(view, Qt::Key_Right);
    ASSERT_EQ(view->GetFirstSelectedIndex(), 2);
    CIndexItem* second = nullptr;
    view->GetItemAt(2, second);
    EXPECT_EQ(drawn.GetPictureSlide(*second), 0);

    // On: the next one starts aside and is in place a moment later.
    SetPrefBoolean("ShowSlideEffect", true);
    QTest::keyClick(view, Qt::Key_Right);
    ASSERT_EQ(view->GetFirstSelectedIndex(), 3);
    CIndexItem* third = nullptr;
    view->GetItemAt(3, third);
    EXPECT_NE(drawn.GetPictureSlide(*third), 0);
    // Drawn before the event loop runs again: a loaded machine that held the loop
    // past the slide's end would otherwise draw it already in place.
    const QImage sliding = cellPicture(3);
    ASSERT_TRUE(LThread::RunUntil([&] { return drawn.GetPictureSlide(*third) == 0; }, 2000));
    QTest::qWait(50);
    EXPECT_NE(cellPicture(3), sliding) << "the picture was drawn in place while it slid";
    SetPrefDefault("ShowSlideEffect");
}

TEST_F(IndexCommands, ANewIndexTakesCopiesOfTheSelection)
{
    Select({ 1, 3 });
    const size_t documents = LDocument::GetDocumentList().size();
    auto* made = dynamic_cast<CIndexDoc*>(view->NewIndexFromSelection());
    ASSERT_TRUE(made);
    EXPECT_EQ(LDocument::GetDocumentList().size(), documents + 1);
    auto* copyView = dynamic_cast<CIndexView*>(made->GetIndexViewPane());
    ASSERT_EQ(copyView->CountItems(), 2);
    CIndexItem* copy = nullptr;
    copyView->GetItemAt(1, copy);
    EXPECT_EQ(copy->GetName(), "delta.jpg");
    EXPECT_NE(copy, view->GetModel().SelectedItems().front()); // a copy, not the item itself
    EXPECT_EQ(made->GetWindow()->GetCFDescriptor(), "Harbour");
    EXPECT_EQ(view->CountItems(), 5);
}

TEST_F(IndexCommands, DownloadAgainTakesSelectedRemoteItemsOrThoseWhoseFileIsGone)
{
    CIndexItem* first = nullptr;
    CIndexItem* second = nullptr;
    view->GetItemAt(1, first);
    view->GetItemAt(2, second);
    first->SetRemoteURL(QUrl("http://127.0.0.1:9/delta.jpg"));
    second->SetRemoteURL(QUrl("http://127.0.0.1:9/alpha.jpg"));
    view->DeselectAll();
    EXPECT_EQ(view->DownloadAgain(), 0); // both local copies are there
    ASSERT_TRUE(QFile::remove(mDir + "/alpha.jpg"));
    EXPECT_EQ(view->DownloadAgain(), 1);
    Select({ 1, 3 });
    EXPECT_EQ(view->DownloadAgain(), 1); // item 3 has no remote address
    StopTasksOfOwner(&view->GetModel());
}

// Downloads from the real local servers into a folder of the test's own.
class IndexDownloads : public IndexCommands {
protected:
    void SetUp() override
    {
        IndexCommands::SetUp();
        QDir().mkpath(mDir + "/server");
        downloads = UseTestDownloadFolder();
        SetPrefBoolean(QStringLiteral("AutoCreateThumbnail"), false);
        SetPrefBoolean(QStringLiteral("DownloadFiles"), true);
        SetPrefBoolean(QStringLiteral("AskBeforeConnecting"), false);
        SetPrefBoolean(QStringLiteral("FTPPassiveMode"), true);
    }
    void TearDown() override
    {
        StopTasksOfOwner(&view->GetModel());
        for (const char* key : { "DownloadFolderAlias", "AutoCreateThumbnail", "DownloadFiles", "AskBeforeConnecting",
                 "FTPPassiveMode" })
            SetPrefDefault(QString::fromLatin1(key));
        IndexCommands::TearDown();
    }
    bool WaitIdle() { return LThread::RunUntil([&] { return view->GetModel().CountRunningTasks() == 0; }, 30000); }

    QString downloads;
};

TEST_F(IndexDownloads, DownloadAgainKeepsTheSelectionAndTheStatusStripCountsTheFilesFetched)
{
    LocalServer http(QStringLiteral("http_server.py"), mDir + "/server");
    auto* placard = dynamic_cast<CInfoView*>(doc->GetWindow()->FindPaneByID(930));
    ASSERT_TRUE(placard);
    struct Case {
        const char* name;
        QByteArray local; // the copy here before, or none
        qsizetype served;
    };
    const Case cases[] = {
        { "never.jpg", {}, 30000 },
        { "older.jpg", "an older copy", 70000 },
    };
    std::vector<CIndexItem*> items;
    for (const Case& c : cases) {
        Write(mDir + "/server/" + c.name, QByteArray(c.served, 'd'));
        const QUrl remote = http.URL("http", QStringLiteral("/files/") + c.name);
        if (!c.local.isEmpty())
            Write(downloads + "/" + c.name, c.local);
        auto* item = new CIndexItem(c.local.isEmpty() ? remote : QUrl::fromLocalFile(downloads + "/" + c.name));
        item->SetRemoteURL(remote);
        view->InsertItem(item, kInsertAtEnd, false, false);
        items.push_back(item);
    }
    view->DeselectAll();
    for (CIndexItem* item : items)
        view->SelectIndex(view->GetModel().GetIndexOfItem(item));
    view->ProcessCommand(cmd_DownloadAgain);
    ASSERT_TRUE(WaitIdle());
    UInt64 total = 0;
    for (CIndexItem* item : view->GetItemList())
        total += UInt64(QFileInfo(item->LocateFile(false).toLocalFile()).size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(view->GetModel().IsSelected(view->GetModel().GetIndexOfItem(items[i]))) << "the selection was lost";
        EXPECT_EQ(items[i]->GetTotalSize(), UInt32(cases[i].served));
    }
    view->DeselectAll();
    ProcessEventsFor(50);
    const SInt32 count = view->CountItems();
    EXPECT_EQ(placard->GetInfoText(), CInfoView::CountsText(count, count, 0, total));
    EXPECT_TRUE(reports.empty());
}

TEST_F(IndexCommands, AnUploadGivesItemsTheirAddressWithoutThePassword)
{
    CIndexItem* first = nullptr;
    view->GetItemAt(1, first);
    const QUrl address("ftp://sam:secret@127.0.0.1:9/photos");
    EXPECT_EQ(view->UploadItemsTo({ first }, address), 1);
    EXPECT_EQ(first->GetRemoteURL(), QUrl("ftp://sam@127.0.0.1:9/photos/delta.jpg"));
    TerminateTasks();
    InitializeTasks();
}

TEST_F(IndexCommands, TheUploadDialogCountsTheItemsAndWaitsForAnFTPAddress)
{
    Select({ 2 });
    QString prompt;
    bool okWithNothing = true, okWithWebAddress = true, okWithFTPAddress = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            prompt += label->text() + QLatin1Char('|');
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("address"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        okWithNothing = ok->isEnabled();
        QTest::keyClicks(address, QStringLiteral("http://example.org/"));
        okWithWebAddress = ok->isEnabled();
        address->selectAll();
        QTest::keyClicks(address, QStringLiteral("ftp://127.0.0.1:9/up/"));
        okWithFTPAddress = ok->isEnabled();
        dialog->reject();
    });
    view->ProcessCommand(cmd_UploadItems, nullptr);
    EXPECT_TRUE(prompt.contains(QStringLiteral("(1 item from Harbour)"))) << prompt.toStdString();
    EXPECT_FALSE(okWithNothing);
    EXPECT_FALSE(okWithWebAddress);
    EXPECT_TRUE(okWithFTPAddress);
    EXPECT_TRUE(reports.empty());

    Select({ 1, 2, 3 });
    prompt.clear();
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            for (QLabel* label : dialog->findChildren<QLabel*>())
                prompt += label->text() + QLatin1Char('|');
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    view->ProcessCommand(cmd_UploadItems, nullptr);
    EXPECT_TRUE(prompt.contains(QStringLiteral("(3 items from Harbour)"))) << prompt.toStdString();
}

TEST_F(IndexCommands, RemovingAsksAboutAsManyItemsAsGoAndSaysWhereTheirFilesGo)
{
    SetPrefBoolean("ConfirmDelete", true);
    struct Case {
        std::initializer_list<SInt32> selected;
        CommandT command;
        const char* asks;
        const char* explains;
    };
    const Case cases[] = {
        { { 1 }, cmd_Clear, "Remove the selected item from the index?",
            "The item is removed from the index. Its media file is left where it is." },
        { { 1, 2 }, cmd_Clear, "Remove the 2 selected items from the index?",
            "The items are removed from the index. Their media files are left where they are." },
        { { 1 }, cmd_TrashSelection, "Do you really want to delete the selected item and move its file to the Trash?",
            "The item is removed from the index and its media file is moved to the Trash." },
        { { 1, 2, 3 }, cmd_TrashSelection,
            "Do you really want to delete the selected items and move their files to the Trash?",
            "The items are removed from the index and their media files are moved to the Trash." },
    };
    for (const Case& c : cases) {
        Select(c.selected);
        StAlertAnswers no(2);
        view->ProcessCommand(c.command, nullptr);
        ASSERT_EQ(no.Texts().size(), 1);
        EXPECT_EQ(no.Texts()[0], QString::fromUtf8(c.asks) + QLatin1Char('\n') + QString::fromUtf8(c.explains));
        EXPECT_EQ(view->CountItems(), 5);
    }
}

TEST_F(IndexCommands, TheContextualMenuFollowsTheSelectionAndIsEmptyWhenLocked)
{
    const std::vector<CommandT> none = MenuCommands();
    EXPECT_FALSE(Contains(none, cmd_OpenSelectedItems));
    EXPECT_FALSE(Contains(none, cmd_NewIndexFromSelection));
    EXPECT_FALSE(Contains(none, cmd_ItemInfo)); // disabled, so left out
    EXPECT_TRUE(Contains(none, cmd_ColumnsMenu));
    EXPECT_TRUE(Contains(none, cmd_PatternMenu));
    EXPECT_TRUE(Contains(none, cmd_ViewAsItem));

    // A right click on an unselected picture selects it alone.
    Select({ 3 });
    QRect cell;
    ASSERT_TRUE(view->GetCellRect(1, cell));
    CIndexItem* item = nullptr;
    view->GetItemAt(1, item);
    view->PrepareContextClick(item->GetPartRect(kItemPartPicture, cell, *view).center());
    ASSERT_EQ(view->CountSelectedItems(), 1);
    EXPECT_EQ(view->GetFirstSelectedIndex(), 1);
    const std::vector<CommandT> one = MenuCommands();
    for (CommandT command : { cmd_OpenSelectedItems, cmd_RateItems, cmd_ActionsItem, cmd_ItemInfo, cmd_RevealItems, cmd_ShowSelectedOnly,
             cmd_TrashSelection, cmd_NewIndexFromSelection })
        EXPECT_TRUE(Contains(one, command)) << command;
    EXPECT_LT(std::find(one.begin(), one.end(), cmd_OpenSelectedItems) - one.begin(),
        std::find(one.begin(), one.end(), cmd_ItemInfo) - one.begin());
    // A click beside every cell deselects all.
    view->PrepareContextClick(QPoint(view->width() - 2, view->height() - 2));
    EXPECT_EQ(view->CountSelectedItems(), 0);

    gIndexWindowLocked = true;
    EXPECT_TRUE(MenuCommands().empty());
}

TEST(OpenWithMenu, TheDefaultComesFirstAndTheOthersByNameWithoutOrvexOrRepeats)
{
    const ApplicationEntry viewer { "org.example.Viewer.desktop", "Viewer", "" };
    const QList<ApplicationEntry> others {
        { "org.example.Viewer.desktop", "Viewer", "" }, { "org.example.paint.desktop", "paint", "" },
        { "org.example.Draw.desktop", "Draw", "" }, { kOwnDesktopId, "Orvex", "" }, { "wine-tool.desktop", "tool.exe", "" },
        { "org.other.Draw.desktop", "draw", "" },
    };
    const std::vector<OpenWithEntry> entries = MakeOpenWithEntries(viewer, others);
    QStringList titles;
    for (const OpenWithEntry& entry : entries)
        titles << (entry.IsSeparator() ? QStringLiteral("-") : entry.title);
    EXPECT_EQ(titles, QStringList({ "Viewer (" + CopyLocalizedString(QStringLiteral("600:113")) + ")", QStringLiteral("-"), QStringLiteral("Draw"), QStringLiteral("paint") }));
    // No default: no leading separator either.
    EXPECT_EQ(MakeOpenWithEntries({}, others).front().title, "Draw");
}

TEST_F(IndexCommands, TheWindowAndItsContextualMenuArePainted)
{
    Select({ 2 });
    QMenu menu;
    view->AddItems(&menu);
    menu.adjustSize();
    QApplication::processEvents();
    const QDir artefacts(QStringLiteral(ORVEX_ARTEFACT_DIR));
    EXPECT_TRUE(doc->GetWindow()->GetShell()->grab().save(artefacts.filePath("index-commands-window.png")));
    const QImage picture = menu.grab().toImage();
    EXPECT_GT(picture.height(), 10 * menu.fontMetrics().height()); // a menu of many items, not an empty frame
    EXPECT_TRUE(picture.save(artefacts.filePath("index-contextual-menu.png")));
}

TEST_F(IndexCommands, AStoredSearchRunsFromItsCommandAndIsOffWithoutItsEntry)
{
    const QVariantMap criterion { { kCriteriaCategoryKey, kFieldName }, { kCriteriaSelectorKey, kSelectorContains },
        { kCriteriaValueKey, QStringLiteral("ha") } };
    StoreStoredSettings(false, { QVariantMap { { kSettingNameKey, QStringLiteral("Letters") }, { kSourceKindKey, 9000 },
                                   { kResultKindKey, 8001 }, { kCriteriaListKey, QVariantList { criterion } } } });
    EXPECT_TRUE(Enabled(kFirstStoredSearchCommand));
    EXPECT_FALSE(Enabled(kFirstStoredSearchCommand + 1)); // no such entry
    view->ObeyCommand(kFirstStoredSearchCommand, nullptr);
    EXPECT_TRUE(LThread::RunUntil([&] { return view->IsFiltered() && view->GetModel().CountRunningSearches() == 0; }, 5000));
    EXPECT_EQ(Names(), QStringList({ "alpha.jpg", "charlie.jpg" }));
    gIndexWindowLocked = true;
    EXPECT_FALSE(Enabled(kFirstStoredSearchCommand));
}

// A stored search of every open index is offered while the indexes hold items, and
// run from its command it copies what it finds in each of them into a new index.
TEST_F(IndexCommands, AStoredSearchOfEveryOpenIndexIsOfferedAndCopiesIntoANewIndex)
{
    const QVariantMap criterion { { kCriteriaCategoryKey, kFieldName }, { kCriteriaSelectorKey, kSelectorContains },
        { kCriteriaValueKey, QStringLiteral("ar") } };
    StoreStoredSettings(false, { QVariantMap { { kSettingNameKey, QStringLiteral("Everywhere") }, { kSourceKindKey, 9002 },
                                   { kResultKindKey, 8016 }, { kCriteriaListKey, QVariantList { criterion } } } });
    std::unique_ptr<CIndexDoc> other(new CIndexDoc(nullptr, {}, false, false));
    other->GetModel().InsertItem(new CIndexItem(QUrl(QStringLiteral("http://example.org/harbour.jpg"))), kInsertAtEnd);
    EXPECT_TRUE(Enabled(kFirstStoredSearchCommand));
    const std::vector<CIndexDoc*> before = CIndexDoc::GetIndexDocuments();
    view->ObeyCommand(kFirstStoredSearchCommand, nullptr);
    ASSERT_TRUE(LThread::RunUntil([&] {
        return CIndexDoc::GetIndexDocuments().size() == before.size() + 1 && view->GetModel().CountRunningSearches() == 0;
    }, 5000));
    std::unique_ptr<CIndexDoc> made(CIndexDoc::GetIndexDocuments().back());
    QStringList copied;
    for (CIndexItem* item : made->GetModel().GetAllItems())
        copied << item->GetName();
    copied.sort();
    EXPECT_EQ(copied, QStringList({ "charlie.jpg", "harbour.jpg" }));
    EXPECT_EQ(view->CountItems(), 5);
}

TEST_F(IndexCommands, InFullScreenThePointerNearTheTopOrFootShowsTheBarsFullScreenHid)
{
    doc->ShowStatusBar();
    ASSERT_TRUE(doc->IsToolbarShown());
    QWidget* shell = doc->GetWindow()->GetShell();
    view->ObeyCommand(cmd_ToggleFullScreen, nullptr);
    ASSERT_TRUE(view->IsFullScreen());
    QAction* fullScreenItem = doc->GetToolbar()->FindItem(CToolbar::CopyIdentifierForCommand(cmd_ToggleFullScreen));
    ASSERT_TRUE(fullScreenItem);
    Enabled(cmd_ToggleFullScreen);
    EXPECT_TRUE(fullScreenItem->isChecked()); // the toolbar shows full screen on
    EXPECT_FALSE(doc->IsToolbarShown());
    EXPECT_FALSE(doc->IsStatusBarShown());
    QWindow* window = shell->windowHandle();
    ASSERT_TRUE(window);
    // The menu bar's room goes to the content: the grid's top is the window's.
    EXPECT_EQ(view->mapTo(shell, QPoint(0, 0)).y(), 0);

    auto moveTo = [&](QPoint where) {
        QTest::mouseMove(window, where);
        QApplication::processEvents();
    };
    const int middle = shell->width() / 2;
    const QPoint onGrid(middle, shell->height() / 2);
    QWidget* under = shell->childAt(onGrid);
    ASSERT_TRUE(under == view || view->isAncestorOf(under)) << (under ? under->metaObject()->className() : "none"); // the grid has the pointer
    struct Move {
        QPoint where;
        bool shown;
    };
    const int toolbarHeight = doc->GetWindow()->GetToolBar()->sizeHint().height();
    ASSERT_GT(toolbarHeight - 2, 20) << "the toolbar lies within the zone that shows it";
    const Move moves[] = {
        { onGrid, false },
        { QPoint(middle, 19), true }, // within 20 pixels of the top
        { QPoint(middle, toolbarHeight - 2), true }, // on the bars they showed, they stay
        { onGrid, false },
        { QPoint(5, 0), true },
        { onGrid, false },
        { QPoint(middle, shell->height() - 3), true }, // the status bar's edge, at the foot
        { onGrid, false },
    };
    for (const Move& move : moves) {
        moveTo(move.where);
        EXPECT_EQ(doc->IsToolbarShown(), move.shown) << move.where.x() << "," << move.where.y();
        EXPECT_EQ(doc->IsStatusBarShown(), move.shown) << move.where.x() << "," << move.where.y();
    }
    moveTo(QPoint(middle, 3));
    const QDir artefacts(QStringLiteral(ORVEX_ARTEFACT_DIR));
    EXPECT_TRUE(shell->grab().save(artefacts.filePath("index-full-screen-bars.png")));

    // Full screen ends with the bars it hid shown, wherever the pointer was.
    moveTo(onGrid);
    view->ObeyCommand(cmd_ToggleFullScreen, nullptr);
    Enabled(cmd_ToggleFullScreen);
    EXPECT_FALSE(fullScreenItem->isChecked());
    EXPECT_TRUE(doc->IsToolbarShown());
    EXPECT_TRUE(doc->IsStatusBarShown());
    EXPECT_FALSE(doc->GetWindow()->GetMenuBar() && doc->GetWindow()->GetMenuBar()->isHidden());
    moveTo(QPoint(middle, 3));
    moveTo(onGrid);
    EXPECT_TRUE(doc->IsToolbarShown()); // out of full screen the pointer leaves the bars alone

    // A bar hidden before full screen stays hidden at the top.
    doc->HideStatusBar();
    view->ObeyCommand(cmd_ToggleFullScreen, nullptr);
    moveTo(QPoint(middle, 3));
    EXPECT_TRUE(doc->IsToolbarShown());
    EXPECT_FALSE(doc->IsStatusBarShown());
    view->ObeyCommand(cmd_ToggleFullScreen, nullptr);
    EXPECT_FALSE(doc->IsStatusBarShown());

    // The locked screen keeps its bars hidden.
    view->SetPassword("harbour");
    view->LockScreen();
    moveTo(QPoint(middle, 3));
    EXPECT_FALSE(doc->IsToolbarShown());
}

TEST_F(IndexCommands, TheSortDirectionButtonShowsTheOrderAndReversesIt)
{
    auto* button = dynamic_cast<LBevelButton*>(doc->GetWindow()->FindPaneByID(CInfoView::kPaneSortButton));
    ASSERT_TRUE(button);
    auto* widget = qobject_cast<QToolButton*>(button->GetControlWidget());
    ASSERT_TRUE(widget);
    constexpr SInt32 kAscending = 0, kDescending = 1;
    // A new index keeps no order: the descending icon, and nothing to reverse.
    ASSERT_EQ(view->GetSortOrder(), kSortOrderNone);
    EXPECT_EQ(button->GetUserCon(), kDescending);
    EXPECT_FALSE(widget->isEnabled());
    view->ObeyCommand(kFieldName + kSortCommandOffset, nullptr);
    EXPECT_EQ(button->GetUserCon(), kAscending);
    EXPECT_EQ(widget->toolTip(), CopyLocalizedString(QStringLiteral("SORT_ASCENDING_HELP")));
    EXPECT_TRUE(widget->isEnabled());

    QTest::mouseClick(widget, Qt::LeftButton);
    EXPECT_EQ(view->GetSortOrder(), 1);
    EXPECT_EQ(Names().first(), "echo.jpg");
    EXPECT_EQ(button->GetUserCon(), kDescending);
    view->ObeyCommand(cmd_ReverseSortOrder, nullptr); // from the menu: the button follows
    EXPECT_EQ(button->GetUserCon(), kAscending);

    // Under the screen lock the button is off, and a click changes nothing.
    view->SetPassword("harbour");
    view->LockScreen();
    ASSERT_TRUE(CIndexView::IsScreenLocked());
    EXPECT_FALSE(widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton);
    EXPECT_EQ(view->GetSortOrder(), 0);
    // Nor do the strip's icons open the index's properties.
    auto* storage = dynamic_cast<LControl*>(doc->GetWindow()->FindPaneByID(CInfoView::kPaneStorageButton));
    ASSERT_TRUE(storage);
    storage->SimulateHotSpotClick();
    EXPECT_EQ(view->GetPropertyDialog(), nullptr);

    // Pictures of the strip at both pixel ratios, to look at.
    gIndexWindowLocked = false;
    view->UnlockItemList();
    view->LeaveFullScreen();
    EXPECT_TRUE(widget->isEnabled());
    LPane* strip = doc->GetWindow()->FindPaneByID(kPaneInfoPlacard);
    ASSERT_TRUE(strip);
    const QDir artefacts(QStringLiteral(ORVEX_ARTEFACT_DIR));
    for (qreal ratio : { 1.0, 2.0 }) {
        QPixmap picture(strip->size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::white);
        strip->render(&picture);
        EXPECT_TRUE(picture.save(artefacts.filePath(QStringLiteral("index-status-strip@%1x.png").arg(ratio))));
    }
}
