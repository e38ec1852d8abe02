/*
 * Turns a share call into numbered files in the shared folder. The call packs its arguments into a
 * reference-counted request and queues it; the static callback later finds the current sheet
 * through the singleton and hands the request to the presenting step. That step picks one number,
 * writes the picture, then the text, and tells the listeners if either was saved.
 */
#include "game/online/cShareSheet.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/platform/shell/cSdlView.h"
#include "engine/root/cGameEngine.h"

#include <filesystem>
#include <vector>

namespace
{
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// The data file's extension with its dot, ".png" when it has none.
std::string extensionOf(const std::string& name)
{
    // A dot before the last slash belongs to a folder: "a.b/pic" gives ".png", "cars/red.jpg"
    // gives ".jpg".
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ".png";
    return name.substr(dot);
}
} // namespace

cShareSheet::cShareSheet(const Tesk::cUserStorage& storage, bool available)
    : mStorage(storage.getFolder() + "/shared"), mAvailable(available)
{
    mSingleton = this;
}

cShareSheet::~cShareSheet()
{
    if (mSingleton == this)
        mSingleton = nullptr;
}

void cShareSheet::share(const char* text, const char* imageName, const char* link)
{
    if (!mAvailable)
        return;
    // The strings are copied because the request may run after the caller's pointers have gone.
    Tesk::cSmartPtr<cEventParamShare> request = new cEventParamShare();
    request->text = orEmpty(text);
    request->imageName = orEmpty(imageName);
    request->link = orEmpty(link);
    // After the frame is drawn: a screenshot shows what the player saw when sharing.
    if (!Tesk::postToLateQueue(fastdelegate::FastDelegate2<float, Tesk::cSmartPtrBase*>(&cShareSheet::presentLater),
                               Tesk::eEventFlags::OneShot, request.get(), 0.0f))
        present(request.get());
}

void cShareSheet::presentLater(float, Tesk::cSmartPtrBase* request)
{
    // The sheet may be destroyed while the request waits; the request is then dropped.
    if (mSingleton)
        mSingleton->present(static_cast<cEventParamShare*>(request));
}

// Uses the highest number plus one, not a count, so gaps are not refilled: share_1 and share_3
// give 4. A folder that cannot be read gives 1.
int cShareSheet::nextNumber() const
{
    int highest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(mStorage.getFolder(), error))
    {
        const std::string name = entry.path().filename().string();
        // atoi stops at the extension, so "share_12.png" yields 12, and a name without digits
        // there yields 0.
        if (name.rfind("share_", 0) == 0)
            highest = std::max(highest, std::atoi(name.c_str() + 6));
    }
    return highest + 1;
}

bool cShareSheet::present(cEventParamShare* request)
{
    if (!request)
        return false;
    // Taken once, so the picture and its text file share a number.
    const std::string stem = "share_" + std::to_string(nextNumber());
    bool written = false;
    if (!request->imageName.empty())
    {
        std::vector<uint8_t> picture;
        std::string extension = ".png";
        if (request->imageName == "screenshot")
        {
            if (cocos2d::cSdlView* view = cocos2d::cSdlView::sharedView())
                picture = view->captureFramePng();
        }
        else if (Tesk::cFileManager* files = cSingleton<Tesk::cFileManager>::mSingleton)
        {
            Tesk::cSmartPtr<Tesk::cFile> file = files->openFile(request->imageName.c_str());
            if (file && file->isLoaded() && file->getSize() > 0)
            {
                // Copied because the file handle goes out of scope before the picture is saved.
                picture.assign(file->getData(), file->getData() + file->getSize());
                extension = extensionOf(request->imageName);
            }
        }
        // A missing picture only warns; the text and link can still complete the share.
        if (picture.empty())
            Tesk::logMessage(Tesk::kLogWarning, "Share: no picture \"%s\"", request->imageName.c_str());
        else
            written = mStorage.save(stem + extension, picture.data(), picture.size());
    }
    std::string lines;
    for (const std::string* line : {&request->text, &request->link})
        if (!line->empty())
            lines += *line + "\n";
    // The save stands left of the || so that it runs even when the picture was already written.
    if (!lines.empty())
        written = mStorage.save(stem + ".txt", lines.data(), lines.size()) || written;
    if (!written)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Share: nothing to share");
        return false;
    }
    // Counted before the event fires, so listeners see a total that includes this share.
    ++mShares;
    Tesk::logMessage(Tesk::kLogInfo, "Share: %s written to %s", stem.c_str(), mStorage.getFolder().c_str());
    mCompleted.fire();
    return true;
}
