#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "engine/core/cUserStorage.h"

#include <string>

// One share request, carried from the call to the presenting callback: the text, the image name
// and the link ("" for none).
class cEventParamShare : public Tesk::cSmartPtrBase
{
public:
    std::string text;
    std::string imageName;
    std::string link;
};

// Sharing a text, a link and a picture (usually a screenshot of the game). This desktop has no
// share sheet: a completed share is written into the folder "shared" of the user storage, the
// picture as "share_<n>.png" (or the data file's own extension) and the text and link as
// "share_<n>.txt", one per line, n counting up from 1 past the shares already there. The
// request is carried out after the current frame has been drawn (the engine's late queue), so the
// image name "screenshot" shares that frame, upright; any other name shares the data file of that
// name, and a name that is not there shares no picture. Every completed share calls the
// completion listeners. One instance (cSingleton<cShareSheet>::mSingleton), created by the splash
// state. Main thread only.
class cShareSheet : public cSingleton<cShareSheet>
{
public:
    using tCompletionEvent = Tesk::cEvent<fastdelegate::FastDelegate0<void>>;

    // Shares go below the storage's folder; `available` false plays a platform without a sheet.
    explicit cShareSheet(const Tesk::cUserStorage& storage, bool available = true);
    ~cShareSheet();
    cShareSheet(const cShareSheet&) = delete;
    cShareSheet& operator=(const cShareSheet&) = delete;

    bool isAvailable() const { return mAvailable; }
    // Nothing when unavailable; otherwise the request runs at the end of this frame (at once
    // without an engine root). Null means none for each.
    void share(const char* text, const char* imageName, const char* link);
    // Writes the request's files and calls the completion listeners; false (logged) when nothing
    // could be written.
    bool present(cEventParamShare* request);

    tCompletionEvent& getCompletionEvent() { return mCompleted; }
    // The folder the shares are written into.
    const std::string& getFolder() const { return mStorage.getFolder(); }
    int getShareCount() const { return mShares; }

private:
    static void presentLater(float, Tesk::cSmartPtrBase* request);
    int nextNumber() const;

    Tesk::cUserStorage mStorage;
    bool mAvailable;
    int mShares = 0;
    tCompletionEvent mCompleted;
};
