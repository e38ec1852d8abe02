/*
 * Shows a scrolling list of shared cars, either the player's own uploads or the community's tabs
 * and search, and imports the chosen car into the garage. Requests go to the content manager under
 * a loading popup that blocks taps; its answers arrive in onListEvent, which redraws from the
 * manager's own list through buildRows or showNoResults. A row's tag holds its index in that list,
 * so a tap, the question box, the report and the import find their entry through mSelectedRow.
 * Tab, pages and scroll offsets sit in a static state that outlives the window. An import runs
 * from startImport through importCarData to finishImport, with mImporting held until it ends.
 */
#include "game/menus/cCarListWindow.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cSysLabel.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/SharingDialogs.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/cTextInput.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/online/CarDataFile.h"
#include "game/online/PreviewJpeg.h"
#include "game/online/cContentManager.h"
#include "game/online/cDropboxClient.h"

#include <utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

constexpr int32_t kPrivateMode = 0;
constexpr int32_t kCommunityMode = 1;
constexpr int32_t kSearchTab = 3;
constexpr int32_t kPrivatePageSize = 10;
// Offsets sent to the manager are page times this size, so it has to be the manager's own page
// size; another value would skip or repeat rows.
constexpr int32_t kCommunityPageSize = cContentManager::kPageSize;
// The most rows each list offers: private, then the tabs TOP RATED, RECENT, TOP NEW, SEARCH.
constexpr int32_t kPrivateMaxRows = 100;
// The caps only stop the MORE CARS button in buildRows; rows already in the list are not cut by
// them.
constexpr int32_t kTabMaxRows[4] = {200, 500, 200, 60};
// Counted in bytes, unlike the author's limit, which counts code points; a name in a multi-byte
// script therefore shows fewer characters.
constexpr int32_t kNameBytes = 14;
// A row's widgets span -32 to 96 around its origin: the origin stands this far above the row's
// bottom, so every row lies wholly inside the content.
constexpr float kRowBase = 32.0f;
constexpr size_t kAuthorChars = 14;
constexpr int32_t kSearchChars = 12;
// Decoded previews are at most this large (the thumbnails are 100 x 80).
constexpr int kPreviewMaxWidth = 128;
constexpr int kPreviewMaxHeight = 96;
// The same tags open the report dialog and later read its ticked boxes, so both uses must share
// this one table.
const sReportTags kReportTags = {cCarListWindow::kReportLayerTag,
                                 {cCarListWindow::kReportBoxTags[0], cCarListWindow::kReportBoxTags[1],
                                  cCarListWindow::kReportBoxTags[2], cCarListWindow::kReportBoxTags[3]},
                                 cCarListWindow::kReportCloseTag,
                                 cCarListWindow::kReportSendTag};
const char* const kTabNames[3] = {"TOP RATED", "RECENT", "TOP NEW"};
const Tesk::sGuiColor3f kWhite(1.0f, 1.0f, 1.0f);

cContentManager* manager()
{
    return cSingleton<cContentManager>::mSingleton;
}

Tesk::cGuiManager* guiManager()
{
    return cSingleton<Tesk::cGuiManager>::mSingleton;
}

// The picture that stands upright between the tabs, turned a quarter and stretched a hundredfold
// along its length, gives the horizontal line at a row's edge.
Tesk::cSprite* makeSeparator(float y)
{
    auto* separator = new Tesk::cSprite("images/share/separator.png");
    separator->setAnchorPoint({0.0f, 1.0f});
    separator->setRotation(-1.5707963f);
    separator->setScaleXY({-1.0f, 100.0f});
    separator->setPosition(0.0f, y);
    return separator;
}

} // namespace

// A function static, so the tab, pages and offsets survive the window's deletion and the next
// community window can go on from them.
sCarListBrowseState& cCarListWindow::browseState()
{
    static sCarListBrowseState state;
    return state;
}

// The saved offsets are left alone: with shownRows at 0, buildRows takes its other branch and does
// not read them for the next list. A tab of -1 makes requestPage draw a new one.
void cCarListWindow::resetBrowseState()
{
    sCarListBrowseState& state = browseState();
    state.tab = -1;
    std::fill(std::begin(state.page), std::end(state.page), 0);
    std::fill(std::begin(state.shownRows), std::end(state.shownRows), 0);
    state.privateShownRows = 0;
}

cCarListWindow::cCarListWindow(IDock* owner)
    : Tesk::cDockLayout(Tesk::eDockMode::FitWidth, {960.0f, 640.0f}, true), mOwner(owner)
{
    if (cContentManager* content = manager())
    {
        // Read before build(), which lays out the bar and picks the first request by this mode.
        mBrowseMode = content->mBrowseMode;
        // The five lists share one handler. It is told only a count, not which list answered, and
        // redraws whichever list currentList() gives at that moment.
        const auto listener = fastdelegate::MakeDelegate(this, &cCarListWindow::onListEvent);
        content->getOwnUploadsListedEvent().addListener(listener, this);
        content->getRecentListedEvent().addListener(listener, this);
        content->getTopRatedListedEvent().addListener(listener, this);
        content->getTopNewListedEvent().addListener(listener, this);
        content->getSearchListedEvent().addListener(listener, this);
    }
    // Has to follow the listeners: build() sends the first request, and one that cannot start is
    // answered by onListEvent before build() returns.
    build();
    if (Tesk::cGuiManager* gui = guiManager())
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cCarListWindow::update), this, 0, 0.0f);
}

cCarListWindow::~cCarListWindow()
{
    // The loading popup and the report layer hang on the GUI root, not on this window, so they
    // would stay on screen if they were not removed here.
    removeLoading();
    removeRootLayer(kReportLayerTag);
    if (cContentManager* content = manager())
    {
        // Own uploads and search results are dropped so that the next window asks for them again.
        // The three tab lists stay in the manager, which lets a later window request them without
        // force.
        content->setOwnUploadsLoaded(false);
        content->getOwnUploads().clear();
        content->getSearchResults().clear();
    }
}

void cCarListWindow::build()
{
    removeAllChildren();
    // The scroll area was a child and went with the others. Null tells resetScrollArea to make a
    // new one; the old pointer must not be used again.
    mScrollArea = nullptr;
    const Tesk::sGuiVec2 low = getScreenBottomLeft();
    const Tesk::sGuiVec2 high = getScreenTopRight();
    const float width = visibleWidth();

    auto* background = new Tesk::cSprite("images/share/share_bg.png");
    background->setAnchorPoint({0.0f, 0.0f});
    background->setPosition(low);
    const Tesk::sGuiVec2 picture = background->getContentSize();
    // Guards the division: a picture without a size keeps its own scale instead of being stretched
    // over the screen.
    if (picture.x > 0.0f && picture.y > 0.0f)
        background->setScaleXY({width / picture.x, (high.y - low.y) / picture.y});
    addChild(background, 0);

    auto* bar = new Tesk::cWidget();
    bar->setAnchorPoint({0.0f, 1.0f});
    bar->setPosition(low.x, high.y);
    addChildWithTag(bar, 999, kTopBarTag);
    auto* mask = new Tesk::cSprite("images/share/top_mask.png");
    mask->setScaleX(100.0f);
    mask->setAnchorPoint({0.5f, 1.0f});
    mask->setPosition(width * 0.5f, 0.0f);
    bar->addChild(mask, 2);

    // The info panel belongs to the GUI root and lies outside this window, so its counters and
    // title are switched off here to leave the top to this window's bar.
    if (Tesk::cGuiManager* gui = guiManager())
        if (auto* panel = getDirectChildAs<cTopInfoPanel>(gui->getRootWidget(), cTopInfoPanel::kPanelTag))
        {
            panel->showCounters(false);
            panel->showTitle("", false);
        }

    if (mBrowseMode == kCommunityMode)
    {
        const float tabX[3] = {145.0f, 395.0f, 577.0f};
        const float labelWidth[3] = {250.0f, 150.0f, 200.0f};
        for (int i = 0; i < 3; ++i)
        {
            auto* label = new Tesk::cMultiLabel(Tesk::formatGuiText("#808080%s", kTabNames[i]), "fonts/font_small.fnt",
                                                labelWidth[i]);
            label->setAnchorPoint({0.0f, 0.5f});
            label->setPosition(tabX[i], -28.0f);
            label->setActive(i == 0);
            bar->addChildWithTag(label, 3, kTabLabelTags[i]);
            auto* button = new cButtonNormal("");
            button->setAnchorPoint({0.0f, 0.5f});
            button->setPosition(tabX[i], -28.0f);
            // The button is there just to catch the tap; what the player sees is the label under
            // it, whose colour updateTabLabels changes.
            button->setOpacity(0.0f);
            if (i == 2)
                button->setScaleX(0.75f);
            button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarListWindow::onButton), this);
            bar->addChildWithTag(button, 4, kTabButtonTags[i]);
        }
        const float separatorX[2] = {390.0f, 575.0f};
        for (int i = 0; i < 2; ++i)
        {
            auto* separator = new Tesk::cSprite("images/share/separator.png");
            separator->setAnchorPoint({1.0f, 0.5f});
            separator->setPosition(separatorX[i], -28.0f);
            bar->addChildWithTag(separator, 3, kSeparatorTags[i]);
        }
        auto* search = new Tesk::cButton("images/share/top_search.png");
        search->setAnchorPoint({0.0f, 0.5f});
        search->setPosition(745.0f, -28.0f);
        search->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarListWindow::onButton), this);
        bar->addChildWithTag(search, 4, kSearchTag);
    }
    else
    {
        auto* title = new Tesk::cMultiLabel("PRIVATE CONTENTS", "fonts/font_small.fnt", 450.0f);
        title->setAnchorPoint({0.5f, 0.5f});
        title->setPosition(width * 0.5f, -28.0f);
        bar->addChild(title, 3);
    }

    if (mBrowseMode == kCommunityMode)
    {
        // Force means the list must be fetched. With no tab chosen currentList() is null and force
        // is true; a kept tab whose list still has entries is asked for without force.
        const std::vector<sContentEntry>* list = currentList();
        requestPage(!list || list->empty(), 0);
    }
    else
    {
        // Own uploads have no tab. The -1 also makes the next community window draw a fresh tab
        // instead of returning to the old one.
        browseState().tab = -1;
        // Shown before the request, because the answer is what takes the popup down again, even
        // when it comes at once through onListEvent(-1).
        showLoading(true);
        mPrivatePage = 0;
        if (cContentManager* content = manager())
            content->listOwnUploads(0, kPrivatePageSize, 0);
        else
            onListEvent(-1);
    }

    auto* track = new Tesk::cSprite("images/share/scroll_bg.png");
    track->setAnchorPoint({1.0f, 0.0f});
    track->setPosition(960.0f, visibleBottom());
    track->setScaleY(500.0f);
    addChildWithTag(track, 2, kScrollBackgroundTag);
    // Just a starting place: update() sets the thumb from the scroll offset as soon as there is a
    // scroll area.
    auto* scroller = new Tesk::cSprite("images/share/scroller.png");
    scroller->setAnchorPoint({1.0f, 1.0f});
    scroller->setPosition(960.0f, visibleTop() - 64.0f);
    addChildWithTag(scroller, 2, kScrollerTag);
}

// The removal is queued as an action behind a zero delay, not done on the spot, so a handler of
// this window may call hide() and still finish. Without remove nothing happens.
void cCarListWindow::hide(bool remove)
{
    if (remove)
        runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(0.0f), new Tesk::cGuiRemove()));
}

// Gives the manager's live list, not a copy. Null means there is no manager or no valid tab, and
// callers treat that like an empty list. Pointers to its entries must not be kept across a new
// request.
std::vector<sContentEntry>* cCarListWindow::currentList() const
{
    cContentManager* content = manager();
    if (!content)
        return nullptr;
    if (mBrowseMode == kPrivateMode)
        return &content->getOwnUploads();
    switch (browseState().tab)
    {
    case 0:
        return &content->getTopRatedList();
    case 1:
        return &content->getRecentList();
    case 2:
        return &content->getTopNewList();
    case kSearchTab:
        return &content->getSearchResults();
    default:
        return nullptr;
    }
}

// The private page is a member and starts at 0 with each build(); the community pages are in the
// static state and survive the window.
int32_t cCarListWindow::pageOfCurrentTab() const
{
    if (mBrowseMode == kPrivateMode)
        return mPrivatePage;
    const int32_t tab = browseState().tab;
    return tab >= 0 && tab < 5 ? browseState().page[tab] : 0;
}

// Keeps the tab left by an earlier visit and draws one just when there is none or the last was the
// search. For example r = 7 gives tab 2 and r = 9 gives tab 1. The tab must be settled before the
// labels and the request, which both read it.
void cCarListWindow::requestPage(bool force, int32_t offset)
{
    sCarListBrowseState& state = browseState();
    if (state.tab == kSearchTab || state.tab == -1)
    {
        // Top rated half the time, top new four times in ten, recent once.
        const int r = std::rand() % 10;
        state.tab = r < 5 ? 0 : r < 9 ? 2 : 1;
    }
    updateTabLabels();
    showLoading(true);
    listTab(state.tab, force, offset);
}

// Callers show the loading popup first: if the request does not start, onListEvent(-1) runs inside
// this call, takes the popup down and steps the page back. Force has no effect on a search, which
// is sent to the manager each time.
void cCarListWindow::listTab(int32_t tab, bool force, int32_t offset)
{
    cContentManager* content = manager();
    bool started = false;
    if (content && tab == 0)
        started = content->listTopRated(force, offset);
    else if (content && tab == 1)
        started = content->listRecent(force, offset);
    else if (content && tab == 2)
        started = content->listTopNew(force, offset);
    else if (content && tab == kSearchTab)
        started = content->searchCars(mSearchText.c_str(), offset);
    // A request that could not start answers as a failed one: the loading popup never stays.
    if (!started)
        onListEvent(-1);
}

// The selection is just a colour code in the label's text. In search mode no index matches, so the
// three labels turn grey while they are hidden.
void cCarListWindow::updateTabLabels()
{
    Tesk::cWidget* bar = getChildByTag(kTopBarTag);
    for (int i = 0; i < 3; ++i)
        if (auto* label = getDirectChildAs<Tesk::cMultiLabel>(bar, kTabLabelTags[i]))
            label->setText(Tesk::formatGuiText("%s%s", browseState().tab == i ? "#FFFFFF" : "#808080", kTabNames[i]));
}

// The flags are set before the check for an existing layer, so a second call can turn a
// cancellable popup into one that is not, without stacking another layer. Taps on the window stay
// blocked by mLoadingShown even if no layer could be made.
void cCarListWindow::showLoading(bool cancellable)
{
    mLoadingShown = true;
    mLoadingCancellable = cancellable;
    if (findRootLayer(kLoadingTag))
        return;
    Tesk::cDockLayout* layer = addModalLayer(kLoadingTag);
    if (!layer)
        return;
    layer->setEventHandler(fastdelegate::MakeDelegate(this, &cCarListWindow::onLoadingEvent), this);
    layer->addChildWithTag(makeWaitCircle(), 1, kLoadingCircleTag);
    layer->addChildWithTag(makeDimmer(), 0, kLoadingDimmerTag);
}

// Clearing mLoadingShown is what lets onButton and onRowTapped react again, so each path that ends
// a request has to come through here.
void cCarListWindow::removeLoading()
{
    mLoadingShown = false;
    removeRootLayer(kLoadingTag);
}

// A touch cancels a listing but not an import, which shows the popup with cancellable off. The
// popup is not closed here. Returning true for every event reports it as handled, so touches are
// kept from the rows below.
bool cCarListWindow::onLoadingEvent(Tesk::cWidget*, Tesk::sGuiEvent& event)
{
    if (event.type == Tesk::eGuiEventType::TouchBegan && mLoadingShown && mLoadingCancellable)
        if (cContentManager* content = manager())
            content->cancelRequests();
    return true;
}

// Files the offset under the current tab, so it must be called before state.tab changes. Search
// and private lists have no saved place.
void cCarListWindow::saveScrollOffset()
{
    const int32_t tab = browseState().tab;
    if (mScrollArea && mBrowseMode == kCommunityMode && tab >= 0 && tab < 3)
        browseState().savedOffset[tab] = mScrollArea->getScrollOffset().y;
}

void cCarListWindow::onButton(Tesk::cWidget* button)
{
    const int32_t tag = button->getTag();
    // Handled ahead of the mLoadingShown check, so the report layer can be closed whatever the
    // window is waiting for.
    if (tag == kReportCloseTag || tag == kReportSendTag)
    {
        if (tag == kReportSendTag)
        {
            const sContentEntry* entry = selectedEntry();
            if (entry && manager())
                manager()->reportCar(entry->id.c_str(), reportReasons(kReportTags));
        }
        // Comes after reportReasons(), which needs the layer's boxes to read what was ticked.
        removeRootLayer(kReportLayerTag);
        return;
    }
    // Taps are dropped while a request runs; a second MORE CARS would otherwise advance the page
    // before the first answer could confirm it or take it back.
    if (mLoadingShown)
        return;
    sCarListBrowseState& state = browseState();
    cContentManager* content = manager();
    for (int i = 0; i < 3; ++i)
        if (tag == kTabButtonTags[i])
        {
            // Must stand before the new tab is set, or the old list's offset would be saved under
            // the new tab.
            saveScrollOffset();
            state.tab = i;
            showLoading(true);
            // Read after the tab has changed, so it is the new tab's list that decides on force.
            // Its page counter is kept: a tab opened to page 2 shows up to three pages again.
            const std::vector<sContentEntry>* list = currentList();
            updateTabLabels();
            listTab(i, !list || list->empty(), 0);
            return;
        }
    if (tag == kSearchTag)
    {
        saveScrollOffset();
        state.tab = kSearchTab;
        // No request goes out yet; that waits for the text in onSearchText.
        setSearchMode(true);
        openSearchInput();
    }
    else if (tag == kSearchBoxTag)
        openSearchInput();
    else if (tag == kMoreTag)
    {
        if (mBrowseMode == kCommunityMode)
        {
            if (state.tab < 0 || state.tab > kSearchTab)
                return;
            // The page moves on before the answer and serves as the offset: from page 0 the first
            // press asks for rows from kCommunityPageSize on. If the request fails, onListEvent
            // takes the step back.
            const int32_t offset = ++state.page[state.tab] * kCommunityPageSize;
            showLoading(true);
            listTab(state.tab, false, offset);
        }
        else
        {
            ++mPrivatePage;
            showLoading(true);
            // The first two arguments are the start and end of the wanted rows: the first press
            // moves page 0 to 1 and asks for 10 to 20.
            if (content)
                content->listOwnUploads(mPrivatePage * kPrivatePageSize,
                                        mPrivatePage * kPrivatePageSize + kPrivatePageSize, 2);
        }
    }
    else if (tag == kRefreshTag)
    {
        if (mBrowseMode == kCommunityMode)
        {
            if (state.tab >= 0 && state.tab < 3)
            {
                // Refresh acts as a tap on the current tab's button, so it takes the same path,
                // with force when the list is empty.
                Tesk::cWidget* tabButton =
                    getChildAs<Tesk::cWidget>(getChildByTag(kTopBarTag), kTabButtonTags[state.tab]);
                if (tabButton)
                    onButton(tabButton);
            }
        }
        else
        {
            if (mPrivatePage > 0)
                ++mPrivatePage;
            showLoading(true);
            if (content)
                content->listOwnUploads(mPrivatePage * kPrivatePageSize,
                                        mPrivatePage * kPrivatePageSize + kPrivatePageSize, 2);
        }
    }
}

// Swaps the tabs for the search box and back. The box is made at the first search and afterwards
// only shown or hidden, which is why onBack resets its text.
void cCarListWindow::setSearchMode(bool searching)
{
    Tesk::cWidget* bar = getChildByTag(kTopBarTag);
    if (!bar)
        return;
    for (int i = 0; i < 3; ++i)
        for (int32_t tag : {kTabLabelTags[i], kTabButtonTags[i]})
            if (Tesk::cWidget* widget = bar->getChildByTag(tag))
                widget->setVisible(!searching);
    for (int32_t tag : {kSeparatorTags[0], kSeparatorTags[1], kSearchTag})
        if (Tesk::cWidget* widget = bar->getChildByTag(tag))
            widget->setVisible(!searching);
    auto* box = getDirectChildAs<Tesk::cButton>(bar, kSearchBoxTag);
    if (!box && searching)
    {
        box = new cButtonNormal("images/share/searchbox.png", "SEARCH...", "fonts/font_small.fnt");
        box->setAnchorPoint({0.5f, 1.0f});
        box->setPosition(visibleWidth() * 0.5f, -8.0f);
        box->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarListWindow::onButton), this);
        bar->addChildWithTag(box, 100, kSearchBoxTag);
    }
    if (box)
        box->setVisible(searching);
}

void cCarListWindow::openSearchInput()
{
    auto* input = new cTextInput("", kSearchChars);
    input->getFinishedEvent().addListener(fastdelegate::MakeDelegate(this, &cCarListWindow::onSearchText), this);
    input->show();
}

// The box shows the text as typed, while the request uses the upper case form. An empty text sends
// no request and shows the empty result at once.
void cCarListWindow::onSearchText(cTextInput* input)
{
    const std::string text = input->getText();
    if (auto* box = getChildAs<Tesk::cButton>(getChildByTag(kTopBarTag), kSearchBoxTag))
        box->setLocalizedText(text.c_str());
    if (text.empty())
    {
        showNoResults(true);
        return;
    }
    // Clears the previous rows, so they do not stay visible under the popup while the search runs.
    resetScrollArea(kRowHeight);
    showLoading(true);
    // Set before listTab, which reads it, and kept because MORE CARS repeats the search with the
    // same text at a higher offset.
    mSearchText = upperCaseAscii(text);
    listTab(kSearchTab, true, 0);
}

// The answer to each list request. A negative count is a failure, zero an answer with nothing new,
// which still shows the rows already held but without MORE CARS.
void cCarListWindow::onListEvent(int32_t count)
{
    removeLoading();
    if (count < 0)
    {
        // Undoes the step MORE CARS made, so the counter again matches the rows held: a failed
        // request for page 2 leaves page 1.
        if (mBrowseMode == kPrivateMode)
        {
            if (mPrivatePage > 0)
                --mPrivatePage;
        }
        else if (browseState().tab >= 0 && browseState().page[browseState().tab] > 0)
            --browseState().page[browseState().tab];
        // A failed search gets no REFRESH button; a failed tab or private list does.
        showNoResults(!(mBrowseMode == kCommunityMode && browseState().tab == kSearchTab));
        return;
    }
    const std::vector<sContentEntry>* list = currentList();
    if (!list || list->empty())
    {
        showNoResults(false);
        return;
    }
    buildRows(*list, count != 0);
}

// Empties the area for new content and makes it on first use. With visibleTop() at 640 the view is
// 512 high and starts at 64, which leaves 64 units free above for the bar and 64 below. A content
// of 128 moves the area up by 384.
void cCarListWindow::resetScrollArea(float contentHeight)
{
    const float viewHeight = visibleTop() - 128.0f;
    if (!mScrollArea)
    {
        mScrollArea = new Tesk::cScrollArea({960.0f, viewHeight});
        mScrollArea->setFlags(Tesk::eWidgetFlags::Clip, true);
        addChild(mScrollArea, 1);
    }
    mScrollArea->removeAllChildren();
    mScrollArea->setContentSize({960.0f, viewHeight});
    mScrollArea->setScrollContentSize({960.0f, contentHeight}, true);
    // Rows start at the top of the view also when they do not fill it.
    mScrollArea->setPosition(0.0f, 64.0f + std::max(0.0f, viewHeight - contentHeight));
    mScrollArea->setScrollOffset({0.0f, 0.0f});
    // Stops a fling left over from the old rows, which would otherwise carry the new ones away.
    mScrollArea->setVelocity({});
}

// Shows the list up to the current page, even if the manager holds more. MORE CARS needs full
// pages, a count under the cap and an answer that was not empty. On private page 1 the limit is
// 20: 20 entries give 20 rows and the button, 17 give 17 rows and none.
void cCarListWindow::buildRows(const std::vector<sContentEntry>& list, bool moreAllowed)
{
    const bool community = mBrowseMode == kCommunityMode;
    const int32_t pageSize = community ? kCommunityPageSize : kPrivatePageSize;
    const int32_t page = pageOfCurrentTab();
    const int32_t tab = browseState().tab;
    const int32_t maxRows = community ? (tab >= 0 && tab < 4 ? kTabMaxRows[tab] : 0) : kPrivateMaxRows;
    const int32_t shownLimit = (page + 1) * pageSize;
    const int32_t rows = std::min(int32_t(list.size()), shownLimit);
    const bool more = rows == shownLimit && rows < maxRows && moreAllowed;
    const float contentHeight = float(rows + (more ? 1 : 0)) * kRowHeight;
    resetScrollArea(contentHeight);
    for (int32_t i = 0; i < rows; ++i)
        addRow(i, list[size_t(i)], contentHeight);
    if (more)
    {
        auto* row = new Tesk::cWidget();
        row->setPosition(0.0f, contentHeight - kRowHeight * float(rows + 1) + kRowBase);
        // Takes the tag after the last row, but has no tap button, so it cannot become the
        // selected row.
        mScrollArea->addChildWithTag(row, 0, kFirstRowTag + rows);
        auto* button = new cButtonNormal("images/button.png", "MORE CARS", "fonts/font_small.fnt");
        button->setAnchorPoint({0.0f, 0.5f});
        button->setPosition(0.0f, 0.0f);
        button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarListWindow::onButton), this);
        row->addChildWithTag(button, 10, kMoreTag);
    }

    sCarListBrowseState& state = browseState();
    // A reference, so the assignment at the end stores the new count in the browse state. The
    // clamp keeps the index valid when no tab is set.
    int32_t& lastShown = community ? state.shownRows[std::clamp(tab, 0, 4)] : state.privateShownRows;
    // Offsets count from the content's bottom. Example with rows 128 high: page 1 of private has
    // 20 rows and the button, 2688 in all; in a view of 512 the offset is 2688 - 1280 - 512 = 896,
    // so the view's top edge is at 1408, the top of row 10. If the row count is unchanged, a tab
    // returns to its saved place.
    float offset = 0.0f;
    if (lastShown == 0 || lastShown != rows)
        // The first row of the newest page at the top of the view.
        offset = contentHeight - kRowHeight * float(pageSize * page) - mScrollArea->getContentSize().y;
    else if (community && tab >= 0 && tab < 3)
        offset = state.savedOffset[tab];
    mScrollArea->setScrollOffset({0.0f, offset});
    mScrollArea->setVelocity({});
    lastShown = rows;
    removeLoading();
}

void cCarListWindow::addRow(int32_t i, const sContentEntry& entry, float contentHeight)
{
    const bool community = mBrowseMode == kCommunityMode;
    auto* row = new Tesk::cWidget();
    // Y grows upwards, so rows are counted down from the content's top. With three rows 128 high,
    // row 0 stands at 384 - 128 + 32 = 288 and covers 256 to 384. The tag is what selectedEntry()
    // turns back into a list index.
    row->setPosition(0.0f, contentHeight - kRowHeight * float(i + 1) + kRowBase);
    mScrollArea->addChildWithTag(row, 0, kFirstRowTag + i);

    // The whole row opens the question.
    auto* tap = new Tesk::cButton("images/share/top_mask.png");
    tap->setAnchorPoint({0.5f, 0.5f});
    tap->setPosition(480.0f, 16.0f);
    const Tesk::sGuiVec2 mask = tap->getContentSize();
    // Stretches the picture over the row; the fixed scales stand in when the picture has no size
    // and the division would fail.
    tap->setScaleXY({mask.x > 0.0f ? 960.0f / mask.x : 15.0f, mask.y > 0.0f ? kRowHeight / mask.y : 1.0f});
    tap->setOpacity(0.0f);
    tap->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarListWindow::onRowTapped), this);
    row->addChildWithTag(tap, 100, kRowTapTag);
    row->addChild(makeSeparator(-32.0f), 10);
    row->addChild(makeSeparator(96.0f), 10);

    // Repaired before it is cut, so the cut works on well-formed text.
    const std::string name = cleanUtf8(entry.carName);
    auto* nameLabel = new Tesk::cMultiLabel(Tesk::formatGuiText("#FFC444%s", cutUtf8(name, kNameBytes).c_str()),
                                            "fonts/font_small.fnt", 400.0f);
    nameLabel->setAnchorPoint({0.0f, 0.5f});
    nameLabel->setPosition(128.0f, 36.0f);
    row->addChild(nameLabel, 10);

    // Checked first, since counting code points needs valid UTF-8; an author's name that is not
    // valid is replaced by a fixed word.
    const bool validAuthor = utf8::is_valid(entry.author.begin(), entry.author.end());
    const std::string author = validAuthor ? firstCodePoints(entry.author, kAuthorChars) : std::string("Exception");
    auto* authorLabel = new Tesk::cSysLabel(("BY " + author).c_str(), 28);
    authorLabel->setAnchorPoint({0.0f, 0.5f});
    authorLabel->setPosition(128.0f, -4.0f);
    row->addChild(authorLabel, 10);

    if (community)
    {
        auto* downloads = new Tesk::cMultiLabel(Tesk::formatGuiText("DL: #FFC444%d", int(entry.downloads)),
                                                "fonts/font_small.fnt", 250.0f);
        downloads->setAnchorPoint({0.0f, 0.5f});
        downloads->setPosition(540.0f, 36.0f);
        row->addChild(downloads, 10);
    }
    auto* date = new Tesk::cLabel(formatDate(entry.publishDate).c_str(), "fonts/font_small.fnt");
    date->setAnchorPoint({0.0f, 0.5f});
    // Without a download count the private row has its upper line free, and the date moves up into
    // it.
    date->setPosition(570.0f, community ? -4.0f : 36.0f);
    row->addChild(date, 10);

    addPreview(row, i, entry);

    // Has no listener of its own: the tap button lies above it at z 100 and opens the question for
    // the whole row.
    auto* download = new Tesk::cButton("images/share/button_download.png");
    download->setAnchorPoint({1.0f, 0.5f});
    download->setPosition(920.0f, 16.0f);
    row->addChild(download, 10);
}

void cCarListWindow::addPreview(Tesk::cWidget* row, int32_t i, const sContentEntry& entry)
{
    auto* preview = new Tesk::cButton("images/share/preview.png");
    preview->setAnchorPoint({0.0f, 0.5f});
    preview->setPosition(16.0f, 16.0f);
    // Starts invisible: a decoded picture fades in, while each path that fails sets the opacity to
    // 1 and shows the default picture.
    preview->setOpacity(0.0f);
    // Lies above the tap button at z 200, so it must be inactive or it would take the taps meant
    // for the row.
    preview->setActive(false);
    row->addChild(preview, 200);

    const uint8_t* jpeg = nullptr;
    uint32_t jpegLength = 0;
    if (mBrowseMode == kCommunityMode)
    {
        // A community entry's data is the JPEG itself; an own upload's data is the whole car file,
        // from which the picture has to be read out first.
        jpeg = entry.data.empty() ? nullptr : entry.data.data();
        jpegLength = uint32_t(entry.data.size());
    }
    else if (!entry.data.empty())
    {
        const sCarDataPreview file = readCarDataPreview(entry.data.data(), uint32_t(entry.data.size()));
        jpeg = file.jpeg;
        jpegLength = file.jpegLength;
    }
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    Tesk::cGuiManager* gui = guiManager();
    if (jpeg && jpegLength > 100 && gui &&
        decodePreviewJpeg(jpeg, jpegLength, kPreviewMaxWidth, kPreviewMaxHeight, rgba, width, height))
    {
        // Named by mode and row, not by car: the fourth community row uses prev_1_3.png whatever
        // tab is shown. The number of images thus stays bound to the rows, but an existing one
        // must be unloaded before it gets the new car's pixels.
        const Tesk::sGuiText name = Tesk::formatGuiText("prev_%d_%d.png", int(mBrowseMode), int(i));
        auto* image = dynamic_cast<Tesk::cImage*>(gui->findResource(name.getText()));
        if (image)
            image->unload();
        else
            image = dynamic_cast<Tesk::cImage*>(gui->createResource(Tesk::eGuiResourceType::Image, name.getText()));
        if (image && image->createFromPixels(rgba.data(), rgba.size(), width, height, Tesk::cImage::kFormatRGBA8))
        {
            preview->setImage(image);
            cUserData* progress = cSingleton<cUserData>::mSingleton;
            // Marks a car built for a vehicle that the player does not have.
            if (progress && !progress->hasVehicle(entry.category))
            {
                auto* warning = new Tesk::cSprite("images/share/preview_warning.png");
                warning->setAnchorPoint({0.0f, 0.0f});
                warning->setPosition(0.0f, 0.0f);
                preview->addChild(warning, 5);
            }
            preview->runAction(Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 1.0f,
                                                          Tesk::eGuiEase::Linear, 0.3f, 1.0f));
        }
        else
            preview->setOpacity(1.0f);
    }
    else
        preview->setOpacity(1.0f);

    // Full stars are the whole part of the rating, at most five, and a negative rating counts as
    // 0. Any fraction adds one half star, but just between 1 and 5: 3.2 gives three and a half,
    // 0.6 gives none.
    const int32_t whole = int32_t(std::floor(std::max(0.0f, entry.rating)));
    for (int32_t j = 0; j < std::min(whole, 5); ++j)
    {
        auto* star = new Tesk::cSprite("images/share/rate_star_full.png");
        star->setAnchorPoint({0.0f, 1.0f});
        star->setPosition(16.0f * float(j), 96.0f);
        preview->addChild(star, 10);
    }
    if (whole >= 1 && whole < 5 && entry.rating > float(whole))
    {
        auto* half = new Tesk::cSprite("images/share/rate_star_half.png");
        half->setAnchorPoint({0.0f, 1.0f});
        half->setPosition(16.0f * float(whole), 96.0f);
        preview->addChild(half, 10);
    }
}

// Replaces the rows by a single message row. It uses the first row's tag but has no tap button, so
// it cannot open the import question.
void cCarListWindow::showNoResults(bool withRefresh)
{
    removeLoading();
    resetScrollArea(kRowHeight);
    auto* row = new Tesk::cWidget();
    row->setPosition(0.0f, kRowBase);
    mScrollArea->addChildWithTag(row, 0, kFirstRowTag);
    row->addChild(makeSeparator(-32.0f), 10);
    row->addChild(makeSeparator(96.0f), 10);
    auto* label = new Tesk::cMultiLabel("#FFC444NO RESULTS #FFFFFFFOUND", "fonts/font_small.fnt", 400.0f);
    if (withRefresh)
    {
        label->setAnchorPoint({1.0f, 0.5f});
        label->setPosition(550.0f, 16.0f);
        auto* refresh = new cButtonNormal("images/button.png", "REFRESH", "fonts/font_small.fnt");
        refresh->setAnchorPoint({0.0f, 0.5f});
        refresh->setPosition(600.0f, 16.0f);
        refresh->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarListWindow::onButton), this);
        row->addChildWithTag(refresh, 10, kRefreshTag);
    }
    else
    {
        label->setAnchorPoint({0.5f, 0.5f});
        label->setPosition(visibleWidth() * 0.5f, 16.0f);
    }
    row->addChild(label, 10);
}

// Gives the y of the thumb's top edge. The offset is largest at the top of the list, so a share of
// 1 puts the thumb at the top. With top 640, bottom 0, a thumb 40 high and a share of 0.5 it is
// 640 - 0.5 * 600 = 340.
float cCarListWindow::scrollerY() const
{
    const float top = visibleTop();
    const float bottom = visibleBottom();
    // The cast is needed because getChildByTag is called on a non-const widget; nothing is changed
    // through it.
    const Tesk::cWidget* scroller = const_cast<cCarListWindow*>(this)->getChildByTag(kScrollerTag);
    const float scrollerHeight = scroller ? scroller->getContentSize().y : 0.0f;
    float share = 1.0f;
    if (mScrollArea)
    {
        // With rows that exactly fill the view (or fewer) nothing scrolls: the thumb stays on top.
        const float range = mScrollArea->getScrollContentSize().y - mScrollArea->getContentSize().y;
        if (range > 0.0f)
            share = std::clamp(mScrollArea->getScrollOffset().y / range, 0.0f, 1.0f);
    }
    return std::min(top - (1.0f - share) * (top - bottom - scrollerHeight), top - bottom);
}

// Moves the thumb at each call, but hides and shows rows at most every 0.1 seconds and just when
// the offset has changed, since that walks the whole list.
void cCarListWindow::update(float dt)
{
    if (!mScrollArea)
        return;
    if (Tesk::cWidget* scroller = getChildByTag(kScrollerTag))
        scroller->setPosition(960.0f, scrollerY());
    sCarListBrowseState& state = browseState();
    state.cullingTime += dt;
    if (state.cullingTime < 0.1f)
        return;
    state.cullingTime = 0.0f;
    const float offset = mScrollArea->getScrollOffset().y;
    if (offset == state.lastSeenOffset)
        return;
    const std::vector<sContentEntry>* list = currentList();
    const int32_t size = list ? int32_t(list->size()) : 0;
    // The screen's height in the window's own units.
    const float screen = visibleTop() - visibleBottom();
    // Entries beyond the shown pages have no row and are skipped. A row stays visible within 1.2
    // screens of the offset: with a screen of 640 and an offset of 896, rows with y between 128
    // and 1664, which more than covers the view.
    for (int32_t i = 0; i < size; ++i)
        if (Tesk::cWidget* row = mScrollArea->getChildByTag(kFirstRowTag + i))
            row->setVisible(std::fabs(row->getPosition().y - offset) < 1.2f * screen);
    state.lastSeenOffset = offset;
}

void cCarListWindow::onBack()
{
    removeLoading();
    sCarListBrowseState& state = browseState();
    // From a search, back leads to the tabs, not out of the window. The tab is still the search
    // one here, so requestPage draws a new tab.
    if (mBrowseMode == kCommunityMode && state.tab == kSearchTab)
    {
        setSearchMode(false);
        mSearchText.clear();
        if (auto* box = getChildAs<Tesk::cButton>(getChildByTag(kTopBarTag), kSearchBoxTag))
            box->setLocalizedText("SEARCH...");
        const std::vector<sContentEntry>* list = currentList();
        requestPage(!list || list->empty(), 0);
        return;
    }
    saveScrollOffset();
    if (mOwner)
    {
        // Set before the window changes: true means the player leaves without a new car, and
        // finishImport sets it to false after an import.
        if (IGarageHub* world = mOwner->getGarageWorld())
            world->setAddCarReturn(true);
        mOwner->openWindow("carselect", 0, 1, true);
    }
}

// ---- import and report ----

const sContentEntry* cCarListWindow::selectedEntry() const
{
    // Looks the entry up anew at each call, as the list may have changed since the tap. An index
    // outside the list gives null, which callers must check. The pointer is good only while the
    // list stays as it is.
    const std::vector<sContentEntry>* list = currentList();
    const int32_t index = mSelectedRow - kFirstRowTag;
    if (!list || mSelectedRow < kFirstRowTag || index >= int32_t(list->size()) ||
        (mBrowseMode != kPrivateMode && mBrowseMode != kCommunityMode))
        return nullptr;
    return &(*list)[size_t(index)];
}

void cCarListWindow::onRowTapped(Tesk::cWidget* button)
{
    if (button->getTag() != kRowTapTag || mLoadingShown || !button->getParent())
        return;
    // The button's tag is the same in each row; the row's own tag tells which car was tapped. It
    // is kept for the answer, which comes later.
    mSelectedRow = button->getParent()->getTag();
    cMessageBox* box = nullptr;
    if (mBrowseMode == kCommunityMode)
    {
        box = new cMessageBox("IMPORT", "YOU CAN IMPORT THIS CONTENT OR REPORT IT IF YOU FIND IT OFFENSIVE.", 0, true,
                              50.0f);
        box->addButton(kAnswerReport, "REPORT", kWhite);
        box->addButton(kAnswerImport, "IMPORT", kSharingHighlight);
    }
    else
    {
        box = new cMessageBox("IMPORT", "DO YOU WANT TO IMPORT THIS CAR NOW?", 0, false, 50.0f);
        box->addButton(kAnswerNo, "NO", Tesk::eGuiKey::Back, kWhite);
        box->addButton(kAnswerImport, "YES", kWhite);
    }
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarListWindow::onImportAnswer), this);
    box->show();
}

// NO matches neither branch and just ends the question. The entry is checked again, because the
// list may have changed while the box was open.
void cCarListWindow::onImportAnswer(cMessageBox* box)
{
    const int32_t tag = box->getPressedTag();
    if (tag == kAnswerReport && mBrowseMode == kCommunityMode)
        showReportDialog(kReportTags, fastdelegate::MakeDelegate(this, &cCarListWindow::onButton), this);
    else if (tag == kAnswerImport && selectedEntry())
        startImport();
}

void cCarListWindow::startImport()
{
    const sContentEntry* entry = selectedEntry();
    // One import at a time: a second would pay again before the first has its car.
    if (!entry || mImporting)
        return;
    saveScrollOffset();
    // Not cancellable, so a touch on the popup cannot cancel requests in the middle of an import.
    showLoading(false);
    mImporting = true;
    if (mBrowseMode == kCommunityMode)
    {
        // Copied out of the entry, so the strings stay valid even if the manager's list changes
        // during the call.
        const std::string link = entry->link;
        const std::string id = entry->id;
        downloadSharedCar(link.c_str(), id.empty() ? nullptr : id.c_str(), this,
                          [this](const uint8_t* bytes, int32_t length, const char* downloaded) {
                              importCarData(bytes, length, downloaded);
                          });
    }
    else
    {
        // The file of an own upload is already here.
        const std::vector<uint8_t> bytes = entry->data;
        importCarData(bytes.data(), int32_t(bytes.size()), "");
    }
}

// Both roads meet here, with a downloaded file or with an own upload's bytes. The popup goes
// first, so a failure message or the next step does not find it in the way.
void cCarListWindow::importCarData(const uint8_t* bytes, int32_t length, const char* id)
{
    removeLoading();
    // Looked up again, since a download takes time and the list may be gone. The car is then still
    // imported, but without a link.
    const sContentEntry* entry = selectedEntry();
    int32_t index = -1;
    const int32_t result = importSharedCar(bytes, length, mBrowseMode == kCommunityMode ? id : "", index);
    if (result != eCarImport::Imported)
    {
        // Released on failure too, or startImport would refuse further attempts in this window.
        mImporting = false;
        showImportFailure(result);
        return;
    }
    // Saved at once: the car is paid for and must survive whatever follows.
    if (IMenuApplication* app = applicationOf(mOwner))
        app->saveAll();
    if (!entry)
    {
        finishImport(index, "");
        return;
    }
    if (mBrowseMode == kCommunityMode)
    {
        finishImport(index, entry->link);
        return;
    }
    // An own upload keeps the link the file already has; none is made public for it.
    cDropboxClient* client = cSingleton<cDropboxClient>::mSingleton;
    if (!client)
    {
        finishImport(index, "");
        return;
    }
    // The popup returns for the link lookup. mImporting is still set, so no other import can begin
    // before onOwnLink ends this one.
    showLoading(false);
    // For an own upload the link field is used as the file's name, from which the client finds the
    // shared link.
    const std::string fileName = entry->link;
    client->findSharedLink(fileName.c_str(), this, [this, index](const std::string& link) { onOwnLink(index, link); });
}

void cCarListWindow::onOwnLink(int32_t index, const std::string& link)
{
    removeLoading();
    finishImport(index, link);
}

// The common end of the successful roads. The flag is cleared ahead of the early returns, so it
// cannot stay set when there is no user data or owner.
void cCarListWindow::finishImport(int32_t index, const std::string& link)
{
    mImporting = false;
    cUserData* progress = cSingleton<cUserData>::mSingleton;
    if (!progress)
        return;
    // An empty link means none was found; the car then keeps whatever link entry it has.
    if (!link.empty())
        progress->setCarLink(index, link.c_str());
    progress->setCurrentCar(index);
    // Saved a second time, because the link and the choice of current car were made after the save
    // in importCarData.
    if (IMenuApplication* app = applicationOf(mOwner))
        app->saveAll();
    if (!mOwner)
        return;
    if (IGarageHub* world = mOwner->getGarageWorld())
    {
        // The list is rebuilt before showCar, which is given the new car's index.
        world->rebuildCarList();
        world->showCar(progress->getCarVehicle(index), index, false, true);
        world->setAddCarReturn(false);
    }
    mOwner->openWindow("carselect", 0, 1, false);
}
