// The live feed's report: skipped datagrams, notices and the counts.
#include "source/feed_report.h"

#include <cstdio>

namespace panel {

// The skipped total comes from bad() and is not added up here; every count is cast to unsigned
// long long so that each matches its %llu. A line longer than the 512-byte buffer is cut short by
// snprintf rather than overflowing it.
std::string FeedCountsLine(const LiveCounts& c, uint64_t events_sent) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "datagrams: %llu good, %llu skipped (%llu wrong field count, %llu before any label line, "
                  "%llu not a number, %llu no numeric field, %llu bad label line, %llu over-long line, %llu empty), "
                  "%llu labels alone; %llu key events sent",
                  (unsigned long long)c.good, (unsigned long long)c.bad(), (unsigned long long)c.wrong_count,
                  (unsigned long long)c.no_labels, (unsigned long long)c.not_number, (unsigned long long)c.no_number,
                  (unsigned long long)c.bad_labels, (unsigned long long)c.too_long, (unsigned long long)c.empty,
                  (unsigned long long)c.labels, (unsigned long long)events_sent);
    return line;
}

std::string SkippedLine(double now, const std::string& problem, bool last) {
    char time[32];
    // Three decimals, so a time of 12.3456 is shown as "12.346".
    std::snprintf(time, sizeof time, "%.3f", now);
    return std::string(time) + ": datagram skipped: " + problem + (last ? " (further problems only counted)" : "");
}

// Notices come first, one for each call in the feed's order, and problems are looked at only once
// every notice has been said.
bool FeedReport::Next(const LiveFeed& feed, double now, std::string* line) {
    if (notices_seen_ < feed.notices()) {
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", now);
        *line = std::string(time) + ": feed: " + feed.notice(notices_seen_++);
        return true;
    }
    if (feed.problems() == problems_seen_) return false;
    // The seen count catches up even when nothing is said, so several problems between two calls
    // give at most one line, the last of them, and a repeat of the problem last said or a full cap
    // leaves new problems only counted.
    problems_seen_ = feed.problems();
    if (feed.last_problem() == last_problem_ || skipped_lines_ == kMaxSkippedLines) return false;
    last_problem_ = feed.last_problem();
    *line = SkippedLine(now, last_problem_, ++skipped_lines_ == kMaxSkippedLines);
    return true;
}

}  // namespace panel
