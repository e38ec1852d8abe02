#pragma once

#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <cstdint>
#include <string>
#include <vector>

class IDock;
class cMessageBox;
class cTextInput;
struct sContentEntry;
namespace Tesk
{
class cScrollArea;
}

// Where the browser stood, kept for the whole run (not in the window), so that paging survives
// going to car select and back.
struct sCarListBrowseState
{
    int32_t tab = -1;             // -1 none, 0 TOP RATED, 1 RECENT, 2 TOP NEW, 3 SEARCH
    int32_t page[5] = {};         // per tab (and a spare slot)
    int32_t shownRows[5] = {};    // the last row count per tab
    int32_t privateShownRows = 0; // the same of the private contents
    float savedOffset[3] = {};    // scroll offsets of tabs 0-2
    float lastSeenOffset = -1.0f; // of the row culling
    float cullingTime = 0.0f;
};

// The community browser ("carlist"), opened from car select: the player's own car files (private
// contents, pages of 10) or the community (TOP RATED, RECENT, TOP NEW and SEARCH, pages of 20),
// chosen by the content manager's browse mode. Each row shows a car's preview with its rating
// stars, its name, author, date and in the community its download count; MORE CARS asks for the
// next page. A tap on a row offers the import (and in the community the report). A loading popup
// covers list loads; a touch on it cancels them.
//
// Tags: scroller 1, scroll background 2, row i 100 + i (in the scroll area), row tap target 601,
// MORE CARS 602, tab labels 603/605/607, tab buttons 604/606/608, search 609, search box 614,
// separators 615/616, report dialog 618 (boxes 619, 622-624, close 620, send 621), top bar 799,
// loading popup 802 in the GUI root (circle 800, dimmer 801), REFRESH 803. Main thread only.
class cCarListWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    static constexpr int32_t kScrollerTag = 1;
    static constexpr int32_t kScrollBackgroundTag = 2;
    static constexpr int32_t kFirstRowTag = 100;
    static constexpr int32_t kRowTapTag = 601;
    static constexpr int32_t kMoreTag = 602;
    static constexpr int32_t kTabLabelTags[3] = {603, 605, 607};
    static constexpr int32_t kTabButtonTags[3] = {604, 606, 608};
    static constexpr int32_t kSearchTag = 609;
    static constexpr int32_t kSearchBoxTag = 614;
    static constexpr int32_t kSeparatorTags[2] = {615, 616};
    static constexpr int32_t kReportLayerTag = 618;
    static constexpr int32_t kReportBoxTags[4] = {619, 622, 623, 624};
    static constexpr int32_t kReportCloseTag = 620;
    static constexpr int32_t kReportSendTag = 621;
    static constexpr int32_t kTopBarTag = 799;
    static constexpr int32_t kLoadingCircleTag = 800;
    static constexpr int32_t kLoadingDimmerTag = 801;
    static constexpr int32_t kLoadingTag = 802;
    static constexpr int32_t kRefreshTag = 803;
    static constexpr float kRowHeight = 128.0f;
    // Answers of the row's question.
    static constexpr int32_t kAnswerReport = 0;
    static constexpr int32_t kAnswerImport = 1;
    static constexpr int32_t kAnswerNo = 2;

    explicit cCarListWindow(IDock* owner);
    ~cCarListWindow() override;

    // The browse state of the run; car select's back resets it.
    static sCarListBrowseState& browseState();
    static void resetBrowseState();

    void show() override {}
    void hide(bool remove) override;
    void build() override;
    void onBack() override;
    std::string getTitle() override { return ""; }
    Tesk::cWidget* getWidget() override { return this; }

    // The list shown now (own uploads, or the tab's list), null without a content manager.
    std::vector<sContentEntry>* currentList() const;
    int32_t getBrowseMode() const { return mBrowseMode; }
    int32_t getSelectedRow() const { return mSelectedRow; }
    bool isLoadingShown() const { return mLoadingShown; }
    Tesk::cScrollArea* getScrollArea() const { return mScrollArea; }
    const std::string& getSearchText() const { return mSearchText; }

    void onButton(Tesk::cWidget* button);
    void onListEvent(int32_t count);
    void update(float dt);
    void onSearchText(cTextInput* input);
    void onRowTapped(Tesk::cWidget* button);
    void onImportAnswer(cMessageBox* box);
    void startImport();
    // The download delegate, and the direct import of an own upload.
    void importCarData(const uint8_t* bytes, int32_t length, const char* id);

    // The scroller's y for the scroll area's offset: the bottom of its track at offset 0, the top
    // at the largest offset (also when the rows exactly fill the view).
    float scrollerY() const;

private:
    void requestPage(bool force, int32_t offset);
    // The tab's list from the offset (search: the search text's page).
    void listTab(int32_t tab, bool force, int32_t offset);
    void updateTabLabels();
    void showLoading(bool cancellable);
    void removeLoading();
    bool onLoadingEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event);
    void buildRows(const std::vector<sContentEntry>& list, bool moreAllowed);
    void addRow(int32_t i, const sContentEntry& entry, float contentHeight);
    void addPreview(Tesk::cWidget* row, int32_t i, const sContentEntry& entry);
    void showNoResults(bool withRefresh);
    void resetScrollArea(float contentHeight);
    void saveScrollOffset();
    void openSearchInput();
    void setSearchMode(bool searching);
    const sContentEntry* selectedEntry() const;
    int32_t pageOfCurrentTab() const;
    void finishImport(int32_t index, const std::string& link);
    void onOwnLink(int32_t index, const std::string& link);

    float visibleTop() const { return getScreenTopRight().y; }
    float visibleBottom() const { return getScreenBottomLeft().y; }
    float visibleWidth() const { return getScreenTopRight().x - getScreenBottomLeft().x; }

    IDock* mOwner;
    Tesk::cScrollArea* mScrollArea = nullptr; // held by the widget tree
    int32_t mPrivatePage = 0;
    int32_t mSelectedRow = 0;
    int32_t mBrowseMode = 0;
    bool mLoadingShown = false;
    bool mLoadingCancellable = false;
    bool mImporting = false;
    std::string mSearchText;
};
