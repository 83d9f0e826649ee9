// The choice of one delay per line and frame among the candidates: a
// segment decoding per line for the best and second-best paths, then a joint
// decoding over groups of lines choosing between the two.

#include "Beamformer.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace beamform {

namespace {

// Stands in for the log of a zero or negative candidate value in channelEmission, so zeroing a
// slot's value in decodeTwoBest pushes that slot far down for the second pass.
constexpr double kFloorScore = -1000.0;

// The segment decoder: the path through S states per frame that best
// balances the emissions against w times the transitions, where a path either
// stays in its state or leaves the previous frame's winner. `assign` receives
// the decoded state of a range of frames (first, last); returns the final
// winner's score.
double decodeSegments(int frames, int states, double weight, const std::function<std::vector<double>(int)> &emission,
                    const std::function<std::vector<double>(int)> &transition,
                    const std::function<void(int, int, int)> &assign, const MessageSink &sink)
{
    // With no frames or no states nothing is assigned and the score is 0.
    if (frames < 1 || states < 1)
        return 0.0;
    // Frame 0 has no transition, so its scores are its emissions alone; best[0] is never computed
    // and stays 0, so frame 1's leaving moves start from state 0 whatever frame 0's emissions are.
    std::vector<double> score = emission(0);
    std::vector<double> newScore = score;
    // seg[s] holds the frame where state s's path last left a winner, that is, where its current
    // run in s began.
    std::vector<int> seg(static_cast<std::size_t>(states), 0);
    std::vector<int> newSeg = seg;
    // best[f] is frame f's winning state and bestSeg[f] is the start of that winner's run; the
    // backtrace reads only these two.
    std::vector<int> best(static_cast<std::size_t>(frames), 0);
    std::vector<int> bestSeg(static_cast<std::size_t>(frames), 0);

    for (int f = 1; f < frames; ++f) {
        const std::vector<double> e = emission(f);
        const std::vector<double> t = transition(f);
        // Each state weighs just two predecessors, the previous winner q and itself; transitions
        // are read as t[from * states + to].
        const int q = best[std::size_t(f - 1)];
        for (int s = 0; s < states; ++s) {
            // Example with w = 1, q = 0, score {-0.1, -0.5}, t[0→1] = -0.3 and t[1→1] = -0.05: for
            // s = 1, g = -0.4 and h = -0.55, so g wins and state 1's run restarts at f.
            const double g = weight * t[std::size_t(q * states + s)] + score[std::size_t(q)];
            const double h = weight * t[std::size_t(s * states + s)] + score[std::size_t(s)];
            // Ties keep the state's own run, so a run restarts only when leaving q is strictly
            // better; for s equal to q both sums are equal and the run is kept.
            if (g <= h) {
                newScore[std::size_t(s)] = h + e[std::size_t(s)];
                newSeg[std::size_t(s)] = seg[std::size_t(s)];
            } else {
                newScore[std::size_t(s)] = g + e[std::size_t(s)];
                newSeg[std::size_t(s)] = f;
            }
        }
        int winner = -1;
        double top = -1.0e30;
        // Strict > keeps the lowest-numbered state on ties.
        for (int s = 0; s < states; ++s) {
            if (newScore[std::size_t(s)] > top) {
                top = newScore[std::size_t(s)];
                winner = s;
            }
        }
        if (winner < 0) {
            // Only non-finite scores get here; the frame keeps state 0.
            sink.message(10, "ERROR: error finding best class\n");
            winner = 0;
        }
        best[std::size_t(f)] = winner;
        bestSeg[std::size_t(f)] = newSeg[std::size_t(winner)];
        // Swapping is enough because every entry of newScore and newSeg is rewritten in the next
        // frame.
        score.swap(newScore);
        seg.swap(newSeg);
    }

    // Each run [d, e] gets the state that won its last frame e, then the walk jumps to frame d -
    // 1. Example with 6 frames: bestSeg[5] = 3 gives assign(3, 5, best[5]); then e = 2, and if
    // bestSeg[2] = 0 it gives assign(0, 2, best[2]) and stops.
    int d = bestSeg[std::size_t(frames - 1)];
    assign(d, frames - 1, best[std::size_t(frames - 1)]);
    while (d > 1) {
        const int e = d - 1;
        d = bestSeg[std::size_t(e)];
        assign(d, e, best[std::size_t(e)]);
    }
    // After the last swap, score holds the final frame's scores, so this is the final winner's
    // total.
    return score[std::size_t(best[std::size_t(frames - 1)])];
}

} // namespace

// Each slot's value becomes its fraction of the frame's total, in log10. Example: values {3, 1, 0}
// sum to 4 and score log10 0.75 ≈ -0.125, log10 0.25 ≈ -0.602 and kFloorScore.
std::vector<double> DelayTables::channelEmission(int c, int f) const
{
    const float *v = values(c, f);
    double sum = 0.0;
    for (int s = 0; s < slots_; ++s)
        sum += v[s];
    std::vector<double> e(static_cast<std::size_t>(slots_));
    for (int s = 0; s < slots_; ++s)
        e[std::size_t(s)] = v[s] > 0.0f ? std::log10(v[s] / sum) : kFloorScore;
    return e;
}

// Moving from slot a at f - 1 to slot b at f is stored at a * slots_ + b, as decodeSegments reads
// it, so f must be at least 1. Each delay distance d becomes log10((m + 1 - d) / (m + 2)), where m
// is the frame's largest distance, so every score is negative and falls with distance. Example m =
// 8: d = 0 gives log10 0.9 ≈ -0.046, and d = 8 gives -1.
std::vector<double> DelayTables::channelTransition(int c, int f) const
{
    const std::int32_t *now = delays(c, f);
    const std::int32_t *before = delays(c, f - 1);
    std::vector<double> distance(static_cast<std::size_t>(slots_) * std::size_t(slots_));
    double m = -1000.0;
    for (int a = 0; a < slots_; ++a) {
        for (int b = 0; b < slots_; ++b) {
            const double d = std::abs(double(now[b]) - double(before[a]));
            distance[std::size_t(a * slots_ + b)] = d;
            m = std::max(m, d);
        }
    }
    for (double &d : distance)
        d = std::log10((m + 1.0 - d) / (m + 2.0));
    return distance;
}

// Enumerates every slot combination for lines first..first+size-1 at frame f, each as a full
// line-indexed selection whose other lines keep sel(c, f). Digits count like an odometer with the
// last line fastest: with base 2 and size 2, state 2 sets line first to 1 and line first+1 to 0.
// An index gives the same group digits at every frame.
std::vector<std::vector<std::int32_t>> DelayTables::groupStates(int base, int size, int first, int f)
{
    int count = 1;
    for (int i = 0; i < size; ++i)
        count *= base;
    std::vector<std::int32_t> current(static_cast<std::size_t>(n_));
    for (int c = 0; c < n_; ++c)
        current[std::size_t(c)] = sel(c, f);
    std::vector<std::vector<std::int32_t>> states;
    states.reserve(std::size_t(count));
    std::vector<int> digits(static_cast<std::size_t>(size), 0);
    for (int state = 0; state < count; ++state) {
        for (int i = 0; i < size; ++i)
            current[std::size_t(first + i)] = digits[std::size_t(i)];
        states.push_back(current);
        for (int i = size - 1; i >= 0; --i) {
            if (++digits[std::size_t(i)] < base)
                break;
            digits[std::size_t(i)] = 0;
        }
    }
    return states;
}

// A joint state's emission is the sum over all lines of log10 of the chosen slot's raw value,
// taken as ln v / ln 10. Non-positive values add nothing, and values are not normalized per frame
// as in channelEmission.
std::vector<double> DelayTables::groupEmission(int f, const std::vector<std::vector<std::int32_t>> &states) const
{
    const float ln10 = static_cast<float>(std::log(10.0));
    std::vector<double> e(states.size(), 0.0);
    for (std::size_t s = 0; s < states.size(); ++s) {
        for (int c = 0; c < n_; ++c) {
            const float v = values(c, f)[states[s][std::size_t(c)]];
            if (v > 0.0f)
                e[s] += std::log(v) / ln10;
        }
    }
    return e;
}

std::vector<double> DelayTables::groupTransition(int f, const std::vector<std::vector<std::int32_t>> &states) const
{
    // The last channel's moves are not scored.
    const int scored = n_ - 1;
    double m = -1.0;
    for (int c = 0; c < scored; ++c) {
        const std::int32_t *now = delays(c, f);
        const std::int32_t *before = delays(c, f - 1);
        for (int a = 0; a < slots_; ++a)
            for (int b = 0; b < slots_; ++b)
                m = std::max(m, std::abs(double(now[b]) - double(before[a])));
    }
    const std::size_t count = states.size();
    std::vector<double> t(count * count, 0.0);
    for (std::size_t p = 0; p < count; ++p) {
        for (std::size_t q = 0; q < count; ++q) {
            double sum = 0.0;
            for (int c = 0; c < scored; ++c) {
                const double d = std::abs(double(delays(c, f)[states[q][std::size_t(c)]]) -
                                          double(delays(c, f - 1)[states[p][std::size_t(c)]]));
                sum += std::log10((m + 1.0 - d) / (m + 2.0));
            }
            t[p * count + q] = sum;
        }
    }
    return t;
}

// Runs one decodeSegments pass per line over its slots with nbest_trans_weight, writing the
// decoded slot into sel(c, f) range by range.
void DelayTables::decodeChannelPaths()
{
    const double weight = params_.nbest_trans_weight;
    if (sink_.accept(1)) {
        sink_.message(1, "\nTrans_weight selected to %f\n", weight);
        sink_.message(1, "Starting Viterbi with %d channels and %d N-best values per channel\n", n_, slots_);
    }
    for (int c = 0; c < n_; ++c) {
        if (sink_.accept(1))
            sink_.message(1, "Computing Viterbi for channel %d\n", c);
        const double score = decodeSegments(
            frames_, slots_, weight, [&](int f) { return channelEmission(c, f); },
            [&](int f) { return channelTransition(c, f); },
            [&](int from, int to, int state) {
                for (int f = from; f <= to; ++f)
                    sel(c, f) = state;
            },
            sink_);
        sink_.message(1, "   Segmentation Over with Viterbi score = %f\n", score);
    }
}

// Before the second pass, each first-path slot's value is set to zero, which channelEmission
// scores as kFloorScore and which steers the second path off it. Afterwards sel holds the first
// path, sel2 holds the second, and the values are restored.
void DelayTables::decodeTwoBest()
{
    sink_.message(1, "Computing the 1st best delay\n");
    decodeChannelPaths();
    const std::size_t cells = std::size_t(n_) * std::size_t(frames_);
    std::vector<std::int32_t> firstSlot(cells);
    std::vector<float> firstValue(cells);
    for (int c = 0; c < n_; ++c) {
        for (int f = 0; f < frames_; ++f) {
            const std::size_t cell = std::size_t(c) * std::size_t(frames_) + std::size_t(f);
            firstSlot[cell] = sel(c, f);
            firstValue[cell] = values(c, f)[sel(c, f)];
            // Zeroing also lowers the sum that the remaining slots are normalized by in the second
            // pass.
            values(c, f)[sel(c, f)] = 0.0f;
        }
    }
    sink_.message(1, "Computing the 2nd best delay\n");
    decodeChannelPaths();
    sink_.message(1, "Done computing the 2nd best delay\n");
    for (int c = 0; c < n_; ++c) {
        for (int f = 0; f < frames_; ++f) {
            const std::size_t cell = std::size_t(c) * std::size_t(frames_) + std::size_t(f);
            sel2(c, f) = sel(c, f);
            sel(c, f) = firstSlot[cell];
            values(c, f)[firstSlot[cell]] = firstValue[cell];
        }
    }
}

// Rewrites each line's slots at every frame so that the first-best is slot 0 and the second-best
// slot 1, with the rest in their old order, then resets sel to 0. Group decoding with base 2
// therefore chooses between exactly these two slots.
void DelayTables::reorderTwoBest()
{
    std::vector<std::int32_t> d(static_cast<std::size_t>(slots_));
    std::vector<float> v(static_cast<std::size_t>(slots_));
    for (int f = 0; f < frames_; ++f) {
        for (int c = 0; c < n_; ++c) {
            const int first = sel(c, f);
            const int second = sel2(c, f);
            std::vector<int> order{first, second};
            for (int s = 0; s < slots_; ++s)
                if (s != first && s != second)
                    order.push_back(s);
            // If both passes chose the same slot, order has slots_ + 1 entries with that slot
            // twice, and the resize drops the last entry; with slots_ of 1 the same happens.
            order.resize(std::size_t(slots_));
            // The copies go through d and v because reordering a row in place would overwrite
            // slots that have not been read yet.
            for (int s = 0; s < slots_; ++s) {
                d[std::size_t(s)] = delays(c, f)[order[std::size_t(s)]];
                v[std::size_t(s)] = values(c, f)[order[std::size_t(s)]];
            }
            std::copy(d.begin(), d.end(), delays(c, f));
            std::copy(v.begin(), v.end(), values(c, f));
            sel(c, f) = 0;
        }
    }
}

// Decodes lines first..first+size-1 jointly over base^size states per frame, weighed by
// multi_trans_weight, and writes sel only for those lines.
void DelayTables::decodeChannelGroup(int base, int size, int first)
{
    int count = 1;
    for (int i = 0; i < size; ++i)
        count *= base;
    // Every frame's states are taken before the decoding writes any choice:
    // the other channels' selections stay those of the frame.
    std::vector<std::vector<std::vector<std::int32_t>>> frameStates(static_cast<std::size_t>(frames_));
    for (int f = 0; f < frames_; ++f)
        frameStates[std::size_t(f)] = groupStates(base, size, first, f);
    decodeSegments(
        frames_, count, params_.multi_trans_weight,
        [&](int f) { return groupEmission(f, frameStates[std::size_t(f)]); },
        [&](int f) { return groupTransition(f, frameStates[std::size_t(f)]); },
        [&](int from, int to, int state) {
            // The last frame's vector serves every frame because the group lines' digits depend
            // only on the state index.
            const std::vector<std::int32_t> &digits = frameStates[std::size_t(frames_ - 1)][std::size_t(state)];
            for (int f = from; f <= to; ++f)
                for (int c = first; c < first + size; ++c)
                    sel(c, f) = digits[std::size_t(c)];
        },
        sink_);
}

// Example: 12 lines give parts 3, size 4 and groups {4, 4, 4}; 7 lines give {3, 4}; 14 lines give
// {4, 4, 6}, because the last group takes whatever remains once another full group would not fit.
std::vector<int> channelGroups(int channels)
{
    if (channels <= 5)
        return {channels};
    // A group of p lines has 2^p states: larger sets are split.
    const float parts = std::trunc(std::floor(static_cast<float>(channels) / 5.0f)) + 1.0f;
    const int size = static_cast<int>(std::trunc(static_cast<float>(channels) / parts));
    std::vector<int> groups;
    for (int a = 0; a < channels;) {
        const int group = a + 2 * size <= channels ? size : channels - a;
        groups.push_back(group);
        a += group;
    }
    return groups;
}

// Needs at least one frame and at least two lines. Groups run in order and read the sel of lines
// outside them, so each group sees the earlier groups' choices, while lines not yet decoded sit at
// 0, their first-best slot.
void DelayTables::decodeDelays()
{
    if (frames_ < 1 || n_ < 2)
        return;
    decodeTwoBest();
    reorderTwoBest();
    int first = 0;
    for (int size : channelGroups(n_)) {
        decodeChannelGroup(2, size, first);
        first += size;
    }
    sink_.message(1, "Finished computing optimum delays\n");
}

// After reorderTwoBest, slot 0 is the first-best and slot 1 the second-best; a nonzero sel puts
// the second-best pair first. Only slots 0 and 1 are read.
void DelayTables::finalizeDelays()
{
    for (int c = 0; c < n_; ++c) {
        for (int f = 0; f < frames_; ++f) {
            const std::int32_t *d = delays(c, f);
            const float *v = values(c, f);
            if (sel(c, f) != 0) {
                chosen(c, f) = {d[1], d[0]};
                chosenValues(c, f) = {v[1], v[0]};
            } else {
                chosen(c, f) = {d[0], d[1]};
                chosenValues(c, f) = {v[0], v[1]};
            }
        }
    }
}

} // namespace beamform
