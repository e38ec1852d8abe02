#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>

// The daily check of the small news document and the count of news the player has not seen yet.
// The application owns one and forwards its news calls to it. Main thread only.
//
// Configuration keys: "NewsLastUpdateTime" (4-byte blob: the 32-bit Unix time of the last request),
// "NewsID" (the newest news identifier) and "NewsID_LastSeen" (the identifier the player has seen).
// Settings: "news_url" (the document), "news_page_url" (the page shown to the player) and
// "developer_store_url" (the maker's other games).
class cNews : public Tesk::cWeakPtrBase
{
public:
    // `saveAll` is the application's central save, called after every change of the keys above.
    explicit cNews(fastdelegate::FastDelegate0<void> saveAll);

    // Requests the news document when the last request is at least a day old, or lies in the future
    // (a clock set back must not stop the checks). The time is stored and saved before the request;
    // a failed request still counts as the day's. Nothing without a configuration store or with an
    // empty "news_url".
    void checkNews();
    void checkNews(uint32_t now);

    // The document: a JSON object whose "id" member (a number or a numeric text) becomes "NewsID";
    // 0 when it does not parse or has no such value. No body (a failed request): nothing changes.
    void onNewsReceived(const uint8_t* bytes, uint32_t count);

    // "NewsID" - "NewsID_LastSeen", each 0 when absent, clamped to 0..3.
    int getUnseenNewsCount() const;

    // Shows the news page; once it is open the newest news counts as seen.
    void openNewsPage();
    // Shows the maker's store page; `progress` is told while a store sheet loads. True when the page
    // opened.
    bool openDeveloperStorePage(fastdelegate::FastDelegate1<bool> progress);

    static constexpr uint32_t kCheckInterval = 86400; // seconds

private:
    void save();

    fastdelegate::FastDelegate0<void> mSaveAll;
};
