#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/sGuiTypes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tesk
{
class cSprite;
class cWidget;
} // namespace Tesk
class cMessageBox;

// What the car-sharing windows share: the dimmed modal layers with their popup and turning wait
// sign, the one-button error box, the report dialog, UTF-8-safe text cuts, and the import of a
// shared car file into the player's cars. Main thread only.

// Text colour of the highlighted answers (IMPORT, COMMUNITY, RATE).
extern const Tesk::sGuiColor3f kSharingHighlight;

// A modal 960 x 640 layer (centred, inside the safe area) on top of the GUI root that takes every
// event reaching it. Null without a GUI.
Tesk::cDockLayout* addModalLayer(int32_t tag);
// The GUI's white image tinted black at opacity 0.5, scale 1000, at (160, 240).
Tesk::cSprite* makeDimmer();
// "images/loading_circle.png" at (480, 320), scale 0.7, turning by pi every 0.3 s for ever.
Tesk::cSprite* makeWaitCircle();
// The wait layer: a modal layer with the turning circle (z 10, circleTag) over the dimmer (z 10,
// dimmerTag, -1 for none).
Tesk::cDockLayout* addWaitLayer(int32_t tag, int32_t circleTag, int32_t dimmerTag);
// The dimmer (z 0) and "images/popup_small.png" centred at (480, 320), Active so its buttons take
// touches (z 1), on the layer. Returns the popup.
Tesk::cSprite* addPopup(Tesk::cWidget* layer);
// Removes the GUI root's child with the tag; false when there is none.
bool removeRootLayer(int32_t tag);
Tesk::cWidget* findRootLayer(int32_t tag);

// A box of kind 0 without close button, vertical offset 50, with one white "OK" (tag 0); shown.
cMessageBox* showOkBox(const char* title, const char* text);

// The report dialog of the browser and of car select: title, four reason boxes with their labels,
// close and "SEND" (both clicking into `onButton`), as a modal layer with dimmer and popup.
struct sReportTags
{
    int32_t layer;
    int32_t boxes[4]; // broken link (1), mature content (2), property rights (4), other (8)
    int32_t close;
    int32_t send;
};
Tesk::cDockLayout* showReportDialog(const sReportTags& tags, fastdelegate::FastDelegate1<Tesk::cWidget*> onButton,
                                    Tesk::cWeakPtrBase* owner);
// The OR of the reason bits of the checked boxes of the dialog on screen (0 without one).
int32_t reportReasons(const sReportTags& tags);

// The text's first characters that fit in maxBytes bytes: never a part of a character.
std::string cutUtf8(const std::string& text, size_t maxBytes);
// The text's first maxChars code points.
std::string firstCodePoints(const std::string& text, size_t maxChars);
// Valid UTF-8 for a text from outside: every invalid byte becomes '?', control characters are
// dropped.
std::string cleanUtf8(const std::string& text);

// Result of importing a shared car file.
struct eCarImport
{
    enum Enum : int32_t
    {
        Imported = 0,
        BadFile = 1,     // empty, checksum missing or wrong, wrong magic, no metadata, unknown vehicle
        NoRoom = 2,      // no custom slot left
        TooFewCoins = 3, // the slot price is more than the player's coins
        NoPlayer = 4,    // no progress to add to
    };
};

// Checks the whole car-data file first, then pays the slot price and adds the car: imported kind,
// the body read from the bytes the checksum covers, the name and author cleaned, the source id
// (may be empty), made current. Nothing changes unless the result is Imported. The caller sets
// the link and saves. `index` gets the new car's index.
int32_t importSharedCar(const uint8_t* bytes, int32_t length, const char* sourceId, int32_t& index);
// Shows the box that goes with a failed import: "BUY SLOT" for too few coins, else the download
// failure.
void showImportFailure(int32_t result);

// The car file behind a shared link (the content manager's download): `done` hears once, with the
// bytes or (null, 0, ""), and only while `owner` lives (the manager keeps no owner of its delegate).
using tCarDownloadDone = std::function<void(const uint8_t* bytes, int32_t length, const char* id)>;
void downloadSharedCar(const char* link, const char* id, Tesk::cWeakPtrBase* owner, tCarDownloadDone done);
