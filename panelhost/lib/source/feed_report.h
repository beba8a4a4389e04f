// What a host says about its live feed, in the same words wherever the feed
// drives a panel (live, view, serve): why datagrams were skipped, as the
// problems come, a few at most; what was noticed once about datagrams that
// were taken; and the counts when the run ends.
#pragma once

#include <cstdint>
#include <string>

#include "source/live_feed.h"

namespace panel {

// "datagrams: 5 good, 2 skipped (1 wrong field count, ...), 1 labels alone;
// 0 key events sent": every kind counted, zeros too.
std::string FeedCountsLine(const LiveCounts& counts, uint64_t events_sent);

// "12.345: datagram skipped: WHY", and when it is the last such line to be
// said, " (further problems only counted)" after it.
std::string SkippedLine(double now, const std::string& problem, bool last);

// Follows one feed through a run: after each poll, Next gives the lines to
// say, one a call, until it returns false. A skipped datagram is said when
// its problem differs from the last one said, kMaxSkippedLines times at
// most (a simulator sending the wrong lines sends many); each notice of the
// feed once. Costs nothing, and allocates nothing, while nothing is new.
class FeedReport {
public:
    static constexpr int kMaxSkippedLines = 10;
    bool Next(const LiveFeed& feed, double now, std::string* line);

private:
    uint64_t problems_seen_ = 0;
    size_t notices_seen_ = 0;
    int skipped_lines_ = 0;
    std::string last_problem_;
};

}  // namespace panel
