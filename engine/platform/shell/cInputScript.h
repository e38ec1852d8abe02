#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct _SDL_Joystick;

namespace cocos2d
{

// Timed input for replays: a plain text file of one event per line, each with the frame at whose
// start it is injected into SDL's event queue (frame 0 is the first frame). Blank lines and lines
// starting with '#' are skipped.
//
//   <frame> mouse down|up|move|rdown|rup <x> <y>
//                                               left (right: rdown, rup) mouse button / pointer,
//                                               window pixels
//   <frame> wheel <steps> <x> <y>               mouse wheel turned by steps (positive away from the
//                                               user, fractions for a fine wheel), pointer at x, y
//   <frame> finger down|up|move <id> <x> <y>    touch finger <id>, window pixels
//   <frame> key down|up <name>                  SDL key name, e.g. Backspace, Return, Escape
//   <frame> text <utf-8 text up to the end of the line>
//   <frame> controller attach|detach <n>        virtual game controller <n> (0..7)
//   <frame> button <n> <name> down|up           a b x y left right up down leftshoulder
//                                               rightshoulder start
//   <frame> window focus-lost|focus-gained|minimise|restore
//   <frame> quit
//   <frame> screenshot <file.png>               the frame drawn at <frame>, as a PNG
//   <frame> wait                                the later lines hold back, frame for frame, until
//                                               the busy check has said idle kQuietFrames frames in
//                                               a row (at most kMaxWaitFrames), so a replay does not
//                                               outrun a server's answers
//
// Events go through SDL like real ones, so they take the same mapping as a person's input.
// Controller buttons reach the game from the frame after the controller was attached.
class cInputScript
{
public:
    struct sLine
    {
        int frame = 0;
        int lineNumber = 0;
        std::string verb;
        std::vector<std::string> args; // for "text": one argument, the rest of the line
    };

    cInputScript() = default;
    ~cInputScript();
    cInputScript(const cInputScript&) = delete;
    cInputScript& operator=(const cInputScript&) = delete;

    // Parses the text; on the first bad line logs "<name>:<line>: <reason>" and returns false.
    bool parse(const std::string& text, const std::string& name);
    bool load(const std::string& path);

    // Injects the events of this frame into SDL's queue, in file order (frames held by "wait" lines
    // put the later lines off by as many frames).
    void inject(int frame);
    // What "wait" lines wait for; without one they pass at once.
    void setBusyCheck(std::function<bool()> busy) { mBusy = std::move(busy); }
    static constexpr int kQuietFrames = 5;
    static constexpr int kMaxWaitFrames = 1200;
    // The last frame that has events (-1 when empty).
    int getLastFrame() const;
    const std::vector<sLine>& getLines() const { return mLines; }

private:
    void injectLine(const sLine& line);

    std::vector<sLine> mLines; // sorted by frame, file order kept within a frame
    size_t mNext = 0;
    int mHeldFrames = 0;  // frames every later line is put off by
    int mWaitFrames = 0;  // frames the current "wait" line has held
    int mQuietFrames = 0; // frames in a row the busy check has said idle
    std::function<bool()> mBusy;
    std::map<int, _SDL_Joystick*> mControllers; // script number -> opened virtual joystick
};

} // namespace cocos2d
