// Drops on the real index view through Qt's drag events and real MIME data, and
// the drag's data and its ending on the sending side.

#include "CItemError.h"
#include "IndexDropData.h"
#include "IndexTaskServices.h"
#include "IndexViewFixture.h"
#include "IndexWindowTest.h"
#include "LDialogBox.h"
#include "LStdControls.h"
#include "LocalizedStrings.h"
#include "LThread.h"
#include "Preferences.h"

#include "TestSupport.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>

namespace {

class IndexDragDrop : public IndexViewFixture {
protected:
    void SetUp() override
    {
        MakeView(600, 400);
        AddPictureItems(4, QStringLiteral("a"), 1, QSize(40, 30), [](int) { return QColor(Qt::darkGreen); });
        mDir = TestTempDir() + "/dnd-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(mDir);
    }
    void TearDown() override
    {
        mOtherIndex.reset();
        SetTaskServices(nullptr);
        IndexViewFixture::TearDown();
    }

    // The whole of a drag over the view: entering, moving and dropping at the point.
    static bool Drop(CIndexView* target, const QMimeData& data, QPoint at, Qt::KeyboardModifiers modifiers = {})
    {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(at, actions, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &drop);
        // Whatever the drop did, the sender is never told to delete what it sent.
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        return drop.isAccepted();
    }
    // The middle of an index's cell; past every cell for 0.
    static QPoint Cell(CIndexView* target, SInt32 index)
    {
        QRect cell;
        return index == 0 ? QPoint(target->width() - 5, target->height() - 5)
                          : (target->GetCellRect(index, cell), cell.center());
    }
    static QStringList Names(CIndexView* target)
    {
        QStringList names;
        for (CIndexItem* item : target->GetItemList())
            names << item->GetName();
        return names;
    }
    static std::vector<CIndexItem*> Items(CIndexView* target, std::initializer_list<SInt32> indexes)
    {
        std::vector<CIndexItem*> items;
        for (SInt32 index : indexes)
            items.push_back(target->GetModel().ItemAt(index));
        return items;
    }
    static std::unique_ptr<QMimeData> DragOf(CIndexView* source, std::initializer_list<SInt32> indexes)
    {
        auto data = std::make_unique<QMimeData>();
        source->AddDragFlavors(*data, Items(source, indexes));
        return data;
    }
    CIndexView* MakeOther()
    {
        mOtherIndex.emplace(600, 400);
        mOther = mOtherIndex->get();
        for (int i = 1; i <= 3; ++i)
            mOther->InsertItem(new CIndexItem(QUrl(QStringLiteral("http://example.org/b%1.jpg").arg(i))), kInsertAtEnd,
                false, false);
        mOther->SetModified(false);
        return mOther;
    }
    QString CopyPicture(const QString& name)
    {
        const QString path = mDir + "/" + name;
        EXPECT_TRUE(QFile::copy(TestDataPath(QStringLiteral("exif-samples/jpg/Canon_40D.jpg")), path));
        return path;
    }

    QString mDir;
    std::optional<StandaloneIndexView> mOtherIndex;
    CIndexView* mOther = nullptr;
};

} // namespace

TEST(IndexDropData, ReadsAddressesFromEveryFlavourAndShortcutFile)
{
    const QString dir = TestTempDir() + "/drop-data";
    QDir().mkpath(dir);
    struct Shortcut {
        const char* name;
        QByteArray text;
        const char* expected; // "" for none
    };
    const Shortcut shortcuts[] = {
        {"link.desktop", "[Desktop Entry]\nType=Link\nName=Photos\nURL=https://example.org/p.jpg\n",
            "https://example.org/p.jpg"},
        {"kde.desktop", "[Desktop Entry]\nURL[$e]=ftp://example.org/pub/\nType=Link\n", "ftp://example.org/pub/"},
        {"app.desktop", "[Desktop Entry]\nType=Application\nExec=viewer\nURL=http://example.org/x.jpg\n", ""},
        {"site.url", "[InternetShortcut]\r\nURL=http://example.org/a.jpg\r\n", "http://example.org/a.jpg"},
        {"local.url", "[InternetShortcut]\nURL=file:///etc/passwd\n", ""},
        // The address lies beyond what is read of the file.
        {"far.url", "[InternetShortcut]\n" + QByteArray(5000, '#') + "\nURL=http://example.org/far.jpg\n", ""},
        {"photo.jpg", "[InternetShortcut]\nURL=http://example.org/a.jpg\n", ""},
    };
    for (const Shortcut& shortcut : shortcuts) {
        const QString path = dir + "/" + shortcut.name;
        Write(path, shortcut.text);
        EXPECT_EQ(IndexDropData::ReadInternetShortcut(path), QUrl(QString::fromLatin1(shortcut.expected)))
            << shortcut.name;
    }

    QMimeData moz; // UTF-16 in this machine's order: address, title, address, title
    const QString mozText = QStringLiteral("http://example.org/c.jpg\nA picture\nftp://example.org/d/\nA folder");
    moz.setData(IndexDropData::kMozUrlType,
        QByteArray(reinterpret_cast<const char*>(mozText.utf16()), mozText.size() * 2));
    EXPECT_EQ(IndexDropData::DroppedURLs(moz),
        (QList<QUrl> {QUrl("http://example.org/c.jpg"), QUrl("ftp://example.org/d/")}));
    QMimeData text;
    text.setText(QStringLiteral("  https://example.org/e.jpg\n"));
    EXPECT_EQ(IndexDropData::DroppedURLs(text), QList<QUrl> {QUrl("https://example.org/e.jpg")});
    for (const char* none : {"see http://example.org/e.jpg", "javascript:alert(1)"}) {
        text.setText(QString::fromLatin1(none));
        EXPECT_TRUE(IndexDropData::DroppedURLs(text).isEmpty()) << none;
    }
}

TEST_F(IndexDragDrop, DroppedFilesBecomeItemsAtTheDropIndexAndAPackageAddsNothing)
{
    const QString first = CopyPicture("first.jpg");
    const QString second = CopyPicture("second.jpg");
    QDir().mkpath(mDir + "/Trip.idxp");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(mDir + "/Trip.idxp"), QUrl::fromLocalFile(second)});
    ASSERT_TRUE(Drop(view, data, Cell(view, 2)));
    EXPECT_EQ(Names(view), (QStringList {"a1.jpg", "first.jpg", "second.jpg", "a2.jpg", "a3.jpg", "a4.jpg"}));
    EXPECT_EQ(view->CountSelectedItems(), 2);
    EXPECT_TRUE(view->IsModified());

    // The empty grid, which asks for them, takes them too.
    view->RemoveAllItems();
    data.setUrls({QUrl::fromLocalFile(first)});
    ASSERT_TRUE(Drop(view, data, QPoint(300, 200)));
    EXPECT_EQ(Names(view), QStringList {"first.jpg"});
}

TEST_F(IndexDragDrop, DroppedFolderIsImportedAtTheDropIndex)
{
    InstallIndexTaskServices();
    QDir().mkpath(mDir + "/folder");
    CopyPicture("folder/inside.jpg");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(mDir + "/folder")});
    ASSERT_TRUE(Drop(view, data, Cell(view, 1)));
    ASSERT_TRUE(LThread::RunUntil([&] { return view->CountItems() == 5 && view->CountRunningTasks() == 0; }, 20000));
    EXPECT_EQ(Names(view).front(), "inside.jpg");
}

TEST_F(IndexDragDrop, AddressesAndShortcutFilesBecomeRemoteItemsWithoutTheirPassword)
{
    SetPrefBoolean("AskBeforeConnecting", true); // no download starts
    Write(mDir + "/link.desktop", "[Desktop Entry]\nType=Link\nURL=http://example.org/linked.jpg\n");
    Write(mDir + "/site.url", "[InternetShortcut]\nURL=ftp://example.org/site.jpg\n");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(mDir + "/link.desktop"), QUrl::fromLocalFile(mDir + "/site.url")});
    ASSERT_TRUE(Drop(view, files, Cell(view, 1)));
    QMimeData text;
    text.setText(QStringLiteral("ftp://ann:secret@example.org/pub/typed.jpg"));
    ASSERT_TRUE(Drop(view, text, Cell(view, 1)));
    // Addresses go to the end, wherever they were dropped.
    EXPECT_EQ(Names(view).mid(4), (QStringList {"linked.jpg", "site.jpg", "typed.jpg"}));
    EXPECT_EQ(view->GetModel().ItemAt(7)->GetRemoteURL(), QUrl("ftp://ann@example.org/pub/typed.jpg"));

    text.setText(QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(Drop(view, text, Cell(view, 1)));
    EXPECT_FALSE(view->ReceiveRemoteURL(QUrl("mailto:ann@example.org"), true));
    EXPECT_EQ(view->CountItems(), 7);
}

TEST_F(IndexDragDrop, ItemsMoveWithinTheViewAndCopyWithTheModifier)
{
    // Items 1 and 3 dragged before item 4: one reordering, selection following them.
    auto drag = DragOf(view, {1, 3});
    ASSERT_TRUE(Drop(view, *drag, Cell(view, 4)));
    EXPECT_EQ(Names(view), (QStringList {"a2.jpg", "a1.jpg", "a3.jpg", "a4.jpg"}));
    EXPECT_EQ(view->CountItems(), 4);
    EXPECT_EQ(view->GetFirstSelectedIndex(), 2);
    EXPECT_EQ(view->CountSelectedItems(), 2);

    // Alt copies: new items beside the originals.
    CIndexItem* original = view->GetModel().ItemAt(1);
    drag = DragOf(view, {1});
    ASSERT_TRUE(Drop(view, *drag, Cell(view, 3), Qt::AltModifier));
    EXPECT_EQ(Names(view), (QStringList {"a2.jpg", "a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg"}));
    EXPECT_EQ(view->GetModel().ItemAt(1), original);
    EXPECT_NE(view->GetModel().ItemAt(3), original);
    EXPECT_TRUE(view->GetModel().IsSelected(view->GetModel().GetIndexOfItem(original)));
    // A press that moves on a picture starts the drag (nothing takes it here).
    view->StartItemDrag(1, Cell(view, 1), 0);
    EXPECT_EQ(view->CountItems(), 5);
}

TEST_F(IndexDragDrop, ItemsOfAnotherIndexArriveAsCopiesAndLeaveTheirIndexUnlessCopied)
{
    CIndexView* other = MakeOther();
    auto drag = DragOf(other, {1, 3});
    ASSERT_TRUE(Drop(view, *drag, Cell(view, 2)));
    EXPECT_EQ(Names(view), (QStringList {"a1.jpg", "b1.jpg", "b3.jpg", "a2.jpg", "a3.jpg", "a4.jpg"}));
    EXPECT_EQ(Names(other), (QStringList {"b2.jpg"}));
    EXPECT_TRUE(other->IsModified());
    EXPECT_EQ(view->CountSelectedItems(), 2);

    drag = DragOf(other, {1});
    ASSERT_TRUE(Drop(view, *drag, Cell(view, 0), Qt::ControlModifier));
    EXPECT_EQ(Names(view).back(), "b2.jpg");
    EXPECT_EQ(Names(other), (QStringList {"b2.jpg"}));
    EXPECT_NE(view->GetModel().ItemAt(view->CountItems()), other->GetModel().ItemAt(1));

    // A drag that does not name its index (a list view's rows) is found all the same.
    QMimeData rows;
    other->GetModel().ItemAt(1)->AddDragItem(rows);
    ASSERT_TRUE(Drop(view, rows, Cell(view, 1)));
    EXPECT_EQ(Names(view).front(), "b2.jpg");
    EXPECT_EQ(other->CountItems(), 0);
}

TEST_F(IndexDragDrop, ForgedOrStaleItemFlavoursAreRefused)
{
    CIndexView* other = MakeOther();
    auto drag = DragOf(other, {1, 2});
    const QString flavor = QStringLiteral("application/x-orvex-item");
    const QByteArray records = drag->data(flavor);
    ASSERT_EQ(records.size(), 48); // both items, not only the last

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray twice = records.left(24) + records.left(24);
    QByteArray unknown = records;
    unknown[47] = char(unknown[47] ^ 0x7F);
    QByteArray otherRun = records;
    otherRun[11] = char(otherRun[11] ^ 0x01);
    QByteArray otherSource = records;
    otherSource[15] = char(otherSource[15] ^ 0x40);
    const Case cases[] = {
        {"an item named twice", twice},
        {"an item no index has", unknown},
        {"another run", otherRun},
        {"a source that is no view", otherSource},
        {"cut short", records.left(30)},
    };
    for (const Case& c : cases) {
        QMimeData forged;
        forged.setData(flavor, c.bytes);
        EXPECT_FALSE(Drop(view, forged, Cell(view, 1))) << c.what;
    }
    // The sending index closed while the drag went on.
    mOtherIndex.reset();
    mOther = nullptr;
    EXPECT_FALSE(Drop(view, *drag, Cell(view, 1)));
    EXPECT_EQ(view->CountItems(), 4);
    EXPECT_FALSE(view->IsModified());
}

TEST_F(IndexDragDrop, AMoveThatCannotBeMadeChangesNothing)
{
    auto drag = DragOf(view, {1});
    view->LockItemList(); // a task walks the list
    EXPECT_FALSE(Drop(view, *drag, Cell(view, 3)));
    view->UnlockItemList();
    // Items not of the list, or named twice: the order is made whole before it is applied.
    std::vector<CIndexItem*> items = Items(view, {1, 2});
    items.push_back(MakeOther()->GetModel().ItemAt(1));
    EXPECT_EQ(ThrownCode([&] { view->GetModel().MoveItems(items, 4); }), err_NilPointer);
    items.back() = items.front();
    EXPECT_NE(ThrownCode([&] { view->GetModel().MoveItems(items, 4); }), noErr);
    EXPECT_EQ(Names(view), (QStringList {"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg"}));
    EXPECT_EQ(view->CountAllItems(), 4);
}

TEST_F(IndexDragDrop, FilesAnotherProgramTrashedLeaveTheIndexAndMovedOnesAreMarked)
{
    const QString trashed = CopyPicture("trashed.jpg");
    const QString moved = CopyPicture("moved.jpg");
    const QString kept = CopyPicture("kept.jpg");
    std::vector<CIndexItem*> items;
    for (const QString& path : {trashed, moved, kept})
        items.push_back(view->GetModel().ItemAt(view->InsertItem(new CIndexItem(QUrl::fromLocalFile(path)), kInsertAtEnd, false, false)));
    // A file manager puts the first in the home trash, with its record; the second
    // it moves where the index cannot know.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    QDir().mkpath(trash + "/files");
    QDir().mkpath(trash + "/info");
    ASSERT_TRUE(QFile::rename(trashed, trash + "/files/trashed.2.jpg"));
    Write(trash + "/info/trashed.2.jpg.trashinfo",
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(trashed, "/") + "\nDeletionDate=2026-12-07T10:00:00\n");
    ASSERT_TRUE(QFile::rename(moved, mDir + "/elsewhere.jpg"));
    EXPECT_EQ(view->FinishDragToOtherProgram(items), 1);
    QDir(trash).removeRecursively();
    EXPECT_EQ(view->GetModel().GetIndexOfItem(items[0]), 0);
    ASSERT_TRUE(view->GetModel().GetIndexOfItem(items[1]) != 0 && items[1]->GetError());
    EXPECT_EQ(items[1]->GetError()->GetCode(), 100043);
    EXPECT_EQ(items[2]->GetError(), nullptr);
}

TEST_F(IndexDragDrop, TheDropAreaIsFramedInTheHighlightColour)
{
    view->SetTheme(kSystemTheme, false);
    view->show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(CopyPicture("shown.jpg"))});
    QDragEnterEvent enter(Cell(view, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_EQ(view->GetDropHiliteIndex(), 2);
    const QImage picture = view->grab().toImage();
    picture.save(QStringLiteral(ORVEX_ARTEFACT_DIR "/index-drop-highlight.png"));
    const QColor ring = view->palette().color(QPalette::Highlight);
    EXPECT_EQ(picture.pixelColor(1, 200).rgb(), ring.rgb());
    EXPECT_EQ(picture.pixelColor(300, 2).rgb(), ring.rgb());
    EXPECT_EQ(picture.pixelColor(Cell(view, 1).x() + 80, Cell(view, 2).y()).rgb(), ring.rgb()); // the insertion mark
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_EQ(view->GetDropHiliteIndex(), -1);
    EXPECT_NE(view->grab().toImage().pixelColor(1, 200).rgb(), ring.rgb());
}

TEST_F(IndexDragDrop, OpenAddressAsksForAnAddressAndAddsItsFile)
{
    RegisterInterfaceClasses();
    SetPrefBoolean("DownloadFiles", false);
    QImage shown;
    QString prompt;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (LWindow* window : LWindow::FetchWindows()) {
            auto* dialog = dynamic_cast<LDialogBox*>(window);
            auto* field = dialog ? dynamic_cast<LEditText*>(dialog->FindPaneByID(901)) : nullptr;
            if (!field || !dialog->IsVisible() || dialog->property("answered").toBool())
                continue;
            dialog->setProperty("answered", true);
            if (LPane* label = dialog->FindPaneByID(902))
                prompt = label->GetCFDescriptor();
            field->SetCFDescriptor(QStringLiteral("ftp://ann:secret@example.org/pub/asked.jpg"));
            shown = dialog->grab().toImage();
            if (auto* ok = dynamic_cast<LControl*>(dialog->FindPaneByID(1)))
                ok->SimulateHotSpotClick();
        }
    });
    answer.start();
    EXPECT_TRUE(view->ProcessCommand(1035));
    answer.stop();
    shown.save(QStringLiteral(ORVEX_ARTEFACT_DIR "/index-open-address.png"));
    EXPECT_EQ(prompt, CopyLocalizedCFString(600, 68));
    ASSERT_EQ(view->CountItems(), 5);
    EXPECT_EQ(Names(view).back(), "asked.jpg");
    EXPECT_FALSE(view->GetModel().ItemAt(5)->GetRemoteURL().toString().contains("secret"));
    EXPECT_TRUE(view->IsModified());
}
