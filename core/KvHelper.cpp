/*
 * Turns file kinds into search masks and list entries into files. Each TFolders starts a
 * platform::FindFile search of its folder tree in its constructor, and the search's callbacks fill
 * files_. Files() waits for the search, so a threaded search has finished before its list is read.
 * ExpandFolders keeps the existing plain files first and appends the files of each folder search
 * after them.
 */
#include "core/KvHelper.h"

#include "core/ioLib.h"
#include "core/tovraLib.h"
#include "platform/system/FindFile.h"

namespace {

void AddMask(QString& masks, const QString& mask)
{
    if (!masks.isEmpty())
        masks += u';';
    masks += mask;
}

}  // namespace

QString KindMasks(uint8_t kind)
{
    QString masks;
    switch (kind) {
        case fkScreenSaver:
            AddMask(masks, QStringLiteral("*.scr"));
            break;
        case fkFlash:
            AddMask(masks, QStringLiteral("*.swf"));
            break;
        case fkPicture:
            AddMask(masks, QStringLiteral("*.jpg;*.jpeg;*.bmp;*.gif"));
            break;
        default:
            break;
    }
    return masks;
}

// --- TFolders ---

TFolders::TFolders(const QString& folder, uint8_t kind, bool threaded)
    : folder_(folder), kind_(kind), finder_(std::make_unique<platform::FindFile>()), threaded_(threaded)
{
    // The search starts here in the body, once every member is set, so the callbacks may write
    // files_ at once.
    RunSearch();
}

TFolders::~TFolders() = default;

const THashedStringList& TFolders::Files() const
{
    finder_->Wait();
    return files_;
}

void TFolders::RunSearch()
{
    finder_->SetFileName(KindMasks(kind_));
    finder_->SetLocation(folder_);
    finder_->SetSubfolders(true);
    finder_->SetThreaded(threaded_);
    finder_->SetOnSearchBegin([this] { FinderSearchBegin(); });
    finder_->SetOnFileMatch([this](const QString& f, const QString& n) { FinderFileMatch(f, n); });
    finder_->Execute();
}

void TFolders::FinderSearchBegin()
{
    // Clearing at the start of a run keeps only that run's matches.
    files_.Clear();
}

void TFolders::FinderFileMatch(const QString& folder, const QString& fileName)
{
    files_.Add(folder + fileName);
}

// --- TKvHelper ---

TKvHelper::~TKvHelper()
{
    FreeFolders();
}

void TKvHelper::AddFolder(const QString& folder, uint8_t kind, bool threaded)
{
    folders_.push_back(std::make_unique<TFolders>(folder, kind, threaded));
}

void TKvHelper::FreeFolders()
{
    folders_.clear();
}

void TKvHelper::ExpandFolders(THashedStringList& list, uint8_t kind, bool threaded)
{
    FreeFolders();
    THashedStringList files;
    // Each search starts as its folder entry is met; a threaded one may run on while the loop
    // continues. The results are read only after the loop, in entry order.
    for (const QString& entry : list) {
        if (FolderExists(entry))
            AddFolder(entry, kind, threaded);
        else if (FileExists(entry))  // a plain file: a pipe or a device would block its reader
            files.Add(entry);
    }
    for (const auto& search : folders_) files.AddStrings(search->Files().Strings());
    // Assign drops the list's index, which is rebuilt at its next look-up.
    list.Assign(files.Strings());
}
