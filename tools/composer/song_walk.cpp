// Walks the order list as the player does, to time the song.
#include "tools/composer/composer.h"

namespace composer {

// Times the song by following the order list row by row, summing each row's ticks at 2.5/tempo
// seconds per tick. It stops with ok false on a runaway loop or on an SC/SD that does not fit the
// row.
Walk WalkSong(const s3m::Module& m, int channels) {
    Walk walk;
    // A speed of 0 falls back to 6, and a tempo below 32 falls back to 125.
    int speed = m.initial_speed ? m.initial_speed : 6;
    int tempo = m.initial_tempo < 32 ? 125 : m.initial_tempo;
    // After a start, `speed` ticks pass before the first row is read.
    walk.seconds = speed * 2.5 / tempo;
    int start_row = 0;
    int loop_start = 0, loop_count = 0;
    std::size_t order = 0;
    long rows_played = 0;
    while (order < m.orders.size()) {
        const std::size_t pattern_index = m.orders[order];
        // Order entries that name no existing pattern are skipped.
        if (pattern_index >= m.patterns.size()) {
            ++order;
            continue;
        }
        const auto& pattern = m.patterns[pattern_index];
        int next_order = static_cast<int>(order) + 1;
        int next_start = 0;
        bool leave = false;
        loop_start = 0;
        for (int row = start_row; row < 64 && !leave; ++row) {
            // Capping the total rows played ends any walk whose loops never finish.
            if (++rows_played > 200000) {
                walk.ok = false;
                walk.reason = "the song does not end (a loop without end?)";
                return walk;
            }
            // A row's first tick still runs at the old tempo, and the remaining ticks use this
            // row's T. For example, speed 6 with T going from 125 to 150 gives 2.5/125 + 5·2.5/150
            // ≈ 0.103 s.
            const int tempo_before = tempo;
            int delay = 0;
            int jump_row = -1;
            for (int ch = 0; ch < channels; ++ch) {
                const s3m::Cell& c = pattern.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)];
                const int x = c.param >> 4, y = c.param & 15;
                switch (c.effect) {
                    case 1: if (c.param) speed = c.param; break;
                    // A T parameter below 32 is raised to 32.
                    case 20: tempo = c.param < 32 ? 32 : c.param; break;
                    case 3:
                        leave = true;
                        // The C parameter is read as two decimal digits, so a parameter of 0x12
                        // starts the next pattern at row 12.
                        next_start = 10 * x + y;
                        break;
                    case 19:
                        if (x == 0xB) {
                            if (y == 0) {
                                loop_start = row;
                            } else if (loop_count >= y) {
                                loop_count = 0;
                            } else {
                                ++loop_count;
                                jump_row = loop_start;
                            }
                        } else if (x == 0xE) {
                            delay = y;
                        }
                        break;
                    default: break;
                }
            }
            // SC and SD act on ticks 1..speed-1 of the row; anything else never happens.
            for (int ch = 0; ch < channels; ++ch) {
                const s3m::Cell& c = pattern.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)];
                const int x = c.param >> 4, y = c.param & 15;
                if (c.effect == 19 && (x == 0xC || x == 0xD) && (y == 0 || y >= speed)) {
                    walk.ok = false;
                    walk.order = static_cast<int>(order), walk.row = row, walk.channel = ch;
                    walk.reason = std::string(x == 0xC ? "SC" : "SD") + std::to_string(y) + " does not fit a row of speed " + std::to_string(speed);
                    return walk;
                }
            }
            // SEy repeats the row y times, so speed 6 with SE2 gives 18 ticks.
            const int ticks = speed * (1 + delay);
            walk.seconds += 2.5 / tempo_before + (ticks - 1) * 2.5 / tempo;
            if (jump_row >= 0) {
                // The loop's ++row lands on loop_start. Clearing leave lets an SB jump take
                // precedence over a C on the same row.
                row = jump_row - 1;
                leave = false;
            }
        }
        order = static_cast<std::size_t>(next_order);
        // A break target above 63 starts the next pattern at row 0.
        start_row = next_start > 63 ? 0 : next_start;
    }
    return walk;
}

}  // namespace composer
