#pragma once

class IDock;
class IMenuWindow;
struct sStandInWindowDesc;

// What the menu state knows when it opens a window by name.
struct sMenuWindowArgs
{
    IDock* dock = nullptr;
    int parameter = 0;
    bool flag = false;
    // There is no current window, or it is the main menu.
    bool fromMainMenu = false;
};

// A window the menu state opens by name, and the z it gets in the GUI root.
struct sMenuWindowKind
{
    const char* name;
    int z;
    // A new window, not yet in the GUI; its widget has no owner until the caller takes it.
    IMenuWindow* (*create)(const sMenuWindowArgs& args);
    // Windows not built yet: a stand-in window of this description instead.
    const sStandInWindowDesc* standIn;
};

// A new window of the kind (its own, or its stand-in), not yet in the GUI.
IMenuWindow* createMenuWindow(const sMenuWindowKind& kind, const sMenuWindowArgs& args);

// The kind registered under the name, or null for a name outside the registry.
const sMenuWindowKind* findMenuWindowKind(const char* name);

// Every registered kind, for tests and tools; count through the out parameter.
const sMenuWindowKind* getMenuWindowKinds(int* count);
