/*
 * Replays timed input from a text script by feeding SDL the events a user would cause. parse
 * splits each line into frame, verb and arguments, has checkLine validate them and sorts the
 * result by frame; inject, called with rising frame numbers, then plays the lines that are due.
 * Most verbs become one pushed SDL event, while controllers are virtual joysticks whose state SDL
 * itself turns into events. A wait line stops the script's clock until the busy callback has been
 * quiet for a few frames, and later lines shift by the frames held.
 */
#include "engine/platform/shell/cInputScript.h"

#include "engine/core/cLogger.h"
#include "engine/platform/shell/cSdlView.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace cocos2d
{

namespace
{
// Script controllers are numbered 0 to 7; these numbers are keys of mControllers, not SDL ids or
// player numbers.
constexpr int kMaxScriptControllers = 8;
// Replayed fingers come from a touch device SDL does not list.
constexpr SDL_TouchID kScriptTouchDevice = 0x7e57;

struct sButtonName
{
    const char* name;
    SDL_GameControllerButton button;
};
// Script names are matched exactly, in lower case. The usage message in checkLine repeats this
// list, so a new name has to be added there too.
constexpr sButtonName kButtons[] = {
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"leftshoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"rightshoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {"start", SDL_CONTROLLER_BUTTON_START},
};

// SDL_CONTROLLER_BUTTON_A has the value 0, so an unknown name is reported as -1.
int buttonFromName(const std::string& name)
{
    for (const sButtonName& b : kButtons)
        if (name == b.name)
            return b.button;
    return -1;
}

// Accepts whole numbers from 0 to 100000000, a bound that fits an int. "12x" fails because strtol
// stops before the end, and a number too big for long is clamped by strtol and then fails the
// bound. On failure out is left alone.
bool parseInt(const std::string& text, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 100000000)
        return false;
    out = int(value);
    return true;
}

// Window pixels: a finite number no larger than a window could be, so it fits an int.
bool parseCoordinate(const std::string& text, float& out)
{
    constexpr float kMostPixels = 1e6f;
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    // strtof also reads "nan" and "inf". Both fail the last test, since a comparison with NaN is
    // false.
    return !text.empty() && *end == '\0' && std::fabs(out) <= kMostPixels;
}

// Wheel steps: a finite number of at most 100 either way.
bool parseSteps(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::fabs(out) <= 100.0f;
}

bool isOneOf(const std::string& word, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// Checks the arguments of one line; returns the reason it is wrong, or null.
const char* checkLine(const cInputScript::sLine& line)
{
    // The parsed values in f and n are thrown away: injectLine converts the same text again
    // without checking, so whatever it relies on must be tested here.
    const auto& a = line.args;
    float f = 0.0f;
    int n = 0;
    if (line.verb == "mouse")
    {
        if (a.size() != 3 || !isOneOf(a[0], {"down", "up", "move", "rdown", "rup"}) || !parseCoordinate(a[1], f) ||
            !parseCoordinate(a[2], f))
            return "expected: mouse down|up|move|rdown|rup <x> <y>";
    }
    else if (line.verb == "wheel")
    {
        if (a.size() != 3 || !parseSteps(a[0], f) || !parseCoordinate(a[1], f) || !parseCoordinate(a[2], f))
            return "expected: wheel <steps> <x> <y>";
    }
    else if (line.verb == "finger")
    {
        if (a.size() != 4 || !isOneOf(a[0], {"down", "up", "move"}) || !parseInt(a[1], n) ||
            !parseCoordinate(a[2], f) || !parseCoordinate(a[3], f))
            return "expected: finger down|up|move <id> <x> <y>";
    }
    else if (line.verb == "key")
    {
        if (a.size() != 2 || !isOneOf(a[0], {"down", "up"}))
            return "expected: key down|up <name>";
        // Arguments are split at blanks, so a key name has to be a single word to get as far as
        // this lookup.
        if (SDL_GetScancodeFromName(a[1].c_str()) == SDL_SCANCODE_UNKNOWN)
            return "unknown key name";
    }
    else if (line.verb == "text")
    {
        if (a.size() != 1 || a[0].empty())
            return "expected: text <text>";
    }
    else if (line.verb == "controller")
    {
        // The range test comes after parseInt, which has set n by then.
        if (a.size() != 2 || !isOneOf(a[0], {"attach", "detach"}) || !parseInt(a[1], n) || n >= kMaxScriptControllers)
            return "expected: controller attach|detach <0..7>";
    }
    else if (line.verb == "button")
    {
        if (a.size() != 3 || !parseInt(a[0], n) || n >= kMaxScriptControllers || buttonFromName(a[1]) < 0 ||
            !isOneOf(a[2], {"down", "up"}))
            return "expected: button <0..7> a|b|x|y|left|right|up|down|leftshoulder|rightshoulder|start down|up";
    }
    else if (line.verb == "window")
    {
        if (a.size() != 1 || !isOneOf(a[0], {"focus-lost", "focus-gained", "minimise", "restore"}))
            return "expected: window focus-lost|focus-gained|minimise|restore";
    }
    else if (line.verb == "quit")
    {
        if (!a.empty())
            return "expected: quit";
    }
    else if (line.verb == "wait")
    {
        if (!a.empty())
            return "expected: wait";
    }
    else if (line.verb == "screenshot")
    {
        // Five characters is the shortest name with something before the extension: "a.png" passes
        // and ".png" does not. The extension must be in lower case.
        if (a.size() != 1 || a[0].size() < 5 || a[0].compare(a[0].size() - 4, 4, ".png") != 0)
            return "expected: screenshot <file.png>";
    }
    else
    {
        return "unknown event";
    }
    return nullptr;
}

// Gives 0, which is no valid SDL window id, when there is no view or no window.
Uint32 windowId()
{
    cSdlView* view = cSdlView::sharedView();
    return view && view->getWindow() ? SDL_GetWindowID(view->getWindow()) : 0;
}
} // namespace

// Detaching needs a device index, which shifts as devices come and go. The instance id is
// therefore read while the joystick is still open, and the current index is looked up by it after
// the close.
cInputScript::~cInputScript()
{
    for (auto& [number, joystick] : mControllers)
    {
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
}

// Starts the replay from the beginning, but leaves the busy callback and the attached controllers
// alone. The first bad line ends the parse with false, and the script is sorted and ready only
// after true.
bool cInputScript::parse(const std::string& text, const std::string& name)
{
    mLines.clear();
    mNext = 0;
    mHeldFrames = 0;
    mWaitFrames = 0;
    mQuietFrames = 0;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw))
    {
        ++lineNumber;
        // load reads in binary mode, so files with CR LF line ends still carry the CR here.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::istringstream words(raw);
        std::string frameText;
        if (!(words >> frameText) || frameText[0] == '#')
            continue;
        sLine line;
        line.lineNumber = lineNumber;
        if (!parseInt(frameText, line.frame))
        {
            Tesk::logMessage(Tesk::kLogError, "%s:%d: bad frame number '%s'", name.c_str(), lineNumber,
                             frameText.c_str());
            return false;
        }
        // A line with nothing after its frame number leaves the verb empty, and checkLine refuses
        // it as an unknown event.
        words >> line.verb;
        if (line.verb == "text")
        {
            // The rest of the line after one separating blank, kept as it is.
            std::string rest;
            std::getline(words, rest);
            // Only one blank goes: "12 text" followed by two blanks and "hi" types one blank and
            // "hi".
            if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t'))
                rest.erase(0, 1);
            line.args.push_back(rest);
        }
        else
        {
            for (std::string word; words >> word;)
                line.args.push_back(word);
        }
        if (const char* reason = checkLine(line))
        {
            Tesk::logMessage(Tesk::kLogError, "%s:%d: %s", name.c_str(), lineNumber, reason);
            return false;
        }
        mLines.push_back(std::move(line));
    }
    // The sort has to be stable: lines of the same frame keep their order in the file, so a down
    // written before its up is also played before it.
    std::stable_sort(mLines.begin(), mLines.end(), [](const sLine& a, const sLine& b) { return a.frame < b.frame; });
    return true;
}

bool cInputScript::load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        Tesk::logMessage(Tesk::kLogError, "Cannot open input file %s", path.c_str());
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return parse(text.str(), path);
}

// The frame as written in the script, or -1 for an empty one. Frames held by waits are not
// included, so the replay can end later than this.
int cInputScript::getLastFrame() const
{
    return mLines.empty() ? -1 : mLines.back().frame;
}

void cInputScript::inject(int frame)
{
    // Compares with script time, which lags behind the real frame by the frames held so far. After
    // waits that held 12 frames, a line for frame 100 goes out at frame 112. Lines already overdue
    // are played at once, in order.
    while (mNext < mLines.size() && mLines[mNext].frame <= frame - mHeldFrames)
    {
        const sLine& line = mLines[mNext];
        if (line.verb != "wait")
        {
            injectLine(line);
            ++mNext;
            continue;
        }
        // Answers reach the game a frame or two after a request ends and may start the next one:
        // only a few quiet frames in a row end the wait.
        if (mBusy && mWaitFrames < kMaxWaitFrames)
        {
            // One busy frame sets the count back to 0, so the quiet frames must be consecutive.
            mQuietFrames = mBusy() ? 0 : mQuietFrames + 1;
            if (mQuietFrames < kQuietFrames)
            {
                // Returning without moving mNext makes the next call look at the same wait line.
                // The frame number and mHeldFrames then both rise by one, so script time stands
                // still meanwhile.
                ++mHeldFrames;
                ++mWaitFrames;
                return;
            }
        }
        // Reached when the wait is over, by quiet or by the limit. Without a busy callback a wait
        // line holds nothing and passes without a log entry.
        if (mWaitFrames >= kMaxWaitFrames)
            Tesk::logMessage(Tesk::kLogWarning, "Input: line %d still busy after %d frames; going on", line.lineNumber,
                             mWaitFrames);
        else if (mBusy)
            Tesk::logMessage(Tesk::kLogInfo, "Input: line %d waited %d frames", line.lineNumber, mWaitFrames);
        // Both counters belong to a single wait. mHeldFrames is kept, because the lines after it
        // stay shifted by the whole delay.
        mWaitFrames = 0;
        mQuietFrames = 0;
        ++mNext;
    }
}

// Expects a line that checkLine has passed, so arguments are indexed and converted without tests.
// Verbs that fill in e reach the push at the end; text, controller, button and screenshot do their
// own work and return before it.
void cInputScript::injectLine(const sLine& line)
{
    const auto& a = line.args;
    SDL_Event e;
    SDL_zero(e);
    const Uint32 timestamp = SDL_GetTicks();
    if (line.verb == "mouse")
    {
        // SDL's mouse events carry whole pixels, so fractions are cut off: 10.9 becomes 10.
        const int x = int(std::strtof(a[1].c_str(), nullptr));
        const int y = int(std::strtof(a[2].c_str(), nullptr));
        if (a[0] == "move")
        {
            e.type = SDL_MOUSEMOTION;
            e.motion = {SDL_MOUSEMOTION, timestamp, windowId(), 0, 0, x, y, 0, 0};
        }
        else
        {
            const bool down = a[0] == "down" || a[0] == "rdown";
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.type = e.type;
            e.button.timestamp = timestamp;
            e.button.windowID = windowId();
            // Of the words that get here, only rdown and rup begin with r.
            e.button.button = a[0][0] == 'r' ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
    }
    else if (line.verb == "wheel")
    {
        const float steps = std::strtof(a[0].c_str(), nullptr);
        e.type = SDL_MOUSEWHEEL;
        e.wheel.type = e.type;
        e.wheel.timestamp = timestamp;
        e.wheel.windowID = windowId();
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.preciseY = steps;
        // The whole-step field truncates, so half a step gives 0 here and survives only in
        // preciseY.
        e.wheel.y = int(steps);
        e.wheel.mouseX = int(std::strtof(a[1].c_str(), nullptr));
        e.wheel.mouseY = int(std::strtof(a[2].c_str(), nullptr));
    }
    else if (line.verb == "finger")
    {
        cSdlView* view = cSdlView::sharedView();
        // SDL gives finger positions as fractions of the window: x 400 in a view 800 wide is sent
        // as 0.5. The fallback of 1 avoids a division by zero when there is no view or it has no
        // size.
        const float w = view && view->getWidth() > 0 ? float(view->getWidth()) : 1.0f;
        const float h = view && view->getHeight() > 0 ? float(view->getHeight()) : 1.0f;
        e.type = a[0] == "down" ? SDL_FINGERDOWN : (a[0] == "up" ? SDL_FINGERUP : SDL_FINGERMOTION);
        e.tfinger.type = e.type;
        e.tfinger.timestamp = timestamp;
        e.tfinger.touchId = kScriptTouchDevice;
        e.tfinger.fingerId = std::atoi(a[1].c_str());
        e.tfinger.x = std::strtof(a[2].c_str(), nullptr) / w;
        e.tfinger.y = std::strtof(a[3].c_str(), nullptr) / h;
        e.tfinger.pressure = a[0] == "up" ? 0.0f : 1.0f;
        e.tfinger.windowID = windowId();
    }
    else if (line.verb == "key")
    {
        e.type = a[0] == "down" ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.timestamp = timestamp;
        e.key.windowID = windowId();
        e.key.state = a[0] == "down" ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_GetScancodeFromName(a[1].c_str());
        // The scancode names the physical key; the key code follows from it through the current
        // keyboard layout.
        e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    }
    else if (line.verb == "text")
    {
        // SDL carries at most 31 bytes per text event; longer text takes several, cut between
        // characters.
        const std::string& text = a[0];
        size_t offset = 0;
        while (offset < text.size())
        {
            // One byte of the array is left for the terminating zero that SDL_zero has put there.
            size_t n = std::min(text.size() - offset, sizeof(e.text.text) - 1);
            // Moves the cut back while the byte after it continues a UTF-8 character. With 30
            // ASCII bytes and then a two-byte character, n starts at 31, byte 31 is a
            // continuation, and the cut settles at 30, so the character opens the next event.
            while (n > 0 && offset + n < text.size() && (static_cast<unsigned char>(text[offset + n]) & 0xC0) == 0x80)
                --n;
            // A run of nothing but continuation bytes would bring n down to 0 and the loop would
            // not advance, so such text is cut at the full length.
            if (n == 0)
                n = std::min(text.size() - offset, sizeof(e.text.text) - 1);
            SDL_Event t;
            SDL_zero(t);
            t.type = SDL_TEXTINPUT;
            t.text.timestamp = timestamp;
            t.text.windowID = windowId();
            SDL_memcpy(t.text.text, text.data() + offset, n);
            SDL_PushEvent(&t);
            offset += n;
        }
        return;
    }
    else if (line.verb == "controller")
    {
        const int number = std::atoi(a[1].c_str());
        if (a[0] == "attach")
        {
            if (mControllers.count(number))
                return;
            SDL_VirtualJoystickDesc desc;
            SDL_zero(desc);
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            // With every axis and button index of SDL's controller enums present, the values in
            // kButtons serve directly as button indices of the virtual joystick.
            desc.naxes = SDL_CONTROLLER_AXIS_MAX;
            desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            desc.name = "Replay controller";
            // SDL announces the new device through its own event queue, so it arrives like a real
            // controller. The joystick is kept open because setting its buttons later needs the
            // handle.
            const int index = SDL_JoystickAttachVirtualEx(&desc);
            SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
            if (!joystick)
            {
                Tesk::logMessage(Tesk::kLogError, "input line %d: cannot attach a controller: %s", line.lineNumber,
                                 SDL_GetError());
                return;
            }
            mControllers[number] = joystick;
        }
        else
        {
            auto it = mControllers.find(number);
            if (it == mControllers.end())
                return;
            // Read before the close, which may free the joystick; the loop below finds the device
            // by this id.
            const SDL_JoystickID id = SDL_JoystickInstanceID(it->second);
            SDL_JoystickClose(it->second);
            mControllers.erase(it);
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id)
                    SDL_JoystickDetachVirtual(i);
        }
        return;
    }
    else if (line.verb == "button")
    {
        auto it = mControllers.find(std::atoi(a[0].c_str()));
        if (it == mControllers.end())
        {
            Tesk::logMessage(Tesk::kLogWarning, "input line %d: controller %s is not attached", line.lineNumber,
                             a[0].c_str());
            return;
        }
        // No event is pushed here. SDL notices the changed state when it updates its joysticks
        // during event polling, and queues the button event then.
        SDL_JoystickSetVirtualButton(it->second, buttonFromName(a[1]), a[2] == "down" ? SDL_PRESSED : SDL_RELEASED);
        return;
    }
    else if (line.verb == "window")
    {
        e.type = SDL_WINDOWEVENT;
        e.window.type = SDL_WINDOWEVENT;
        e.window.timestamp = timestamp;
        e.window.windowID = windowId();
        // checkLine lets four words through, so the last branch stands for restore.
        if (a[0] == "focus-lost")
            e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        else if (a[0] == "focus-gained")
            e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        else if (a[0] == "minimise")
            e.window.event = SDL_WINDOWEVENT_MINIMIZED;
        else
            e.window.event = SDL_WINDOWEVENT_RESTORED;
    }
    else if (line.verb == "screenshot")
    {
        // Written from the frame this one draws.
        if (cSdlView* view = cSdlView::sharedView())
            view->requestScreenshot(a[0]);
        return;
    }
    else if (line.verb == "quit")
    {
        e.type = SDL_QUIT;
        e.quit.timestamp = timestamp;
    }
    // This only queues the event; it is handled when the queue is next polled, which in the frame
    // loop is right after inject.
    SDL_PushEvent(&e);
}

} // namespace cocos2d
