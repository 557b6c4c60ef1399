// The stitch of the multi-core estimate (spread.h): the calling thread's
// walk along the true chain of sessions.
#include "spread.h"

#include <cerrno>
#include <cstdlib>

#include "chains.h"
#include "guard.h"
#include "play.h"
#include "workers.h"

namespace qd {
namespace native {
namespace {

const bool kNeverStop = false;
constexpr std::uint64_t kN = Mt19937::N;

// A chain first moves its generator to where it starts, block by block
// (the twist alone, without keys): about this share of what playing the
// same outputs costs. Chains further on start that much later, so they
// are given shorter stretches, for all of them to reach the next chain's
// start at about the time the calling thread ends its own.
constexpr double kSeekShare = 0.05;

// Outputs of work a thread must have for its start to pay: about half a
// millisecond of sessions.
constexpr double kOutputsPerThread = 200000;
constexpr int kDefaultMaxThreads = 16;

// Moves the calling thread's generator on to position `at` (never back),
// as the interpreter holds it there: in the block of the output before
// `at`, so that a session ending at a block's end leaves index N.
void seek_forward(Mt19937& mt, std::uint64_t at) {
    const std::uint64_t block = at == 0 ? 0 : (at - 1) / kN;
    const bool twisting = mt.twists < block;
    while (mt.twists < block) mt.twist();
    mt.index = static_cast<int>(at - block * kN);
    if (twisting) mt.loaded_keyed();
}

enum class Step { go_on, serial, unproven, handed_over, error };

class Stitch {
public:
    Stitch(PyObject* module, const Plans& plan, Pause& pause, std::uint64_t* rounds,
           const Crew& crew, Tally* done, SessionPoint* at)
        : module_(module),
          plan_(plan),
          pause_(pause),
          rounds_(rounds),
          crew_(crew),
          done_(done),
          at_(at),
          s_(position_of(pause.mt())) {}

    Step run(long repetition);
    // The generator at the true chain's position (unless a pause found it
    // moved: it is then where the sessions left it).
    void settle() {
        if (!pause_.moved) seek_forward(pause_.mt(), s_);
    }

private:
    void follow();
    void join_ahead();
    Step take(const ChainRecord& r);
    Step pause_if_due();
    Step after_pause();
    Step play_own();

    PyObject* module_;
    const Plans& plan_;
    Pause& pause_;
    std::uint64_t* rounds_;
    const Crew& crew_;
    Tally* done_;
    SessionPoint* at_;
    std::uint64_t s_;                          // the true chain's next session start
    int chain_ = 0;                            // the chain followed (0: none yet)
    long i_ = 0;                               // the index in it of the session at s_
    long avail_ = 0;                           // its sessions published, when last looked at
    bool own_ = true;                          // the calling thread plays the session at s_
    long cursor_[Crew::kMaxThreads + 1] = {};  // each chain's place for find()
};

Step Stitch::run(long repetition) {
    while (done_->played < repetition) {
        if (own_ || i_ >= avail_) follow();
        const Step r = own_ ? play_own() : take(crew_.chain(chain_).record(i_++));
        if (r != Step::go_on) return r;
    }
    return Step::go_on;
}

// Where the session at s_ comes from: the chain followed, while it has
// recorded it (a chain stops where the next one has recorded a start, so
// following it to its end and joining the next there takes the same
// sessions as joining the next earlier); else the furthest chain that has
// it; else the calling thread.
void Stitch::follow() {
    if (!own_) {
        const Chain& c = crew_.chain(chain_);
        avail_ = c.published();
        if (i_ < avail_) return;
        // The chain has not played that session yet (its thread is still at
        // it, or waits for a processor, or has not got going), or never will
        // (it stopped): the session is played here rather than waited for,
        // so that a chain held up never holds the call up; a chain still
        // playing may be joined again further on.
        if (!c.finished()) --chain_;
        own_ = true;
    }
    join_ahead();
}

// The furthest chain that has recorded a session starting at s_ is followed
// from there: later chains started further on, so they are the ones to join.
void Stitch::join_ahead() {
    for (int k = crew_.count(); k > chain_; --k) {
        const Chain& c = crew_.chain(k);
        if (c.begin() > s_) continue;
        long published;
        const long i = c.find(s_, &cursor_[k], &published);
        if (i < 0 || i >= published) continue;
        chain_ = k;
        i_ = i;
        avail_ = published;
        own_ = false;
        return;
    }
}

// A session taken from a chain: its rounds count as played here.
Step Stitch::take(const ChainRecord& r) {
    const std::uint64_t before = *rounds_;
    *rounds_ += r.rounds;
    s_ = r.end;
    ++done_->played;
    done_->yes += static_cast<long>(r.yes);
    constexpr std::uint64_t every = kPauseEvery;
    if (before / every == *rounds_ / every) return Step::go_on;
    return pause_if_due();
}

Step Stitch::pause_if_due() {
    if (!pause_.due(*rounds_)) return Step::go_on;
    seek_forward(pause_.mt(), s_);
    const Paused p = pause_.take(*rounds_);
    if (p == Paused::error) return Step::error;
    if (p == Paused::handed_over) return Step::unproven;
    return after_pause();
}

// After a pause let other code run: the chains hold only while the
// generator is as it was and the simulator still the module's own.
Step Stitch::after_pause() {
    if (pause_.moved) return Step::serial;
    const int own = own_simulator(module_);
    if (own < 0) return Step::error;
    if (own == 0) return Step::serial;  // pause_.held stays set: the caller's loop stops
    pause_.held = false;
    return Step::go_on;
}

Step Stitch::play_own() {
    seek_forward(pause_.mt(), s_);
    Batch one{1, &kNeverStop, at_};
    const Run r = play(plan_, pause_.mt(), rounds_, pause_, &one);
    if (r == Run::error) return Step::error;
    if (r == Run::handed_over) return Step::handed_over;
    ++done_->played;
    done_->yes += one.yes;
    s_ = position_of(pause_.mt());
    return pause_.held ? after_pause() : Step::go_on;
}

// The chains' starts, as offsets from the first session of the rest, for
// `outputs` in all on `threads` threads: the calling thread plays the
// first stretch, of t outputs, and chain k's stretch is what is left of t
// after its seek, so start k is t (1 - (1 - r)^k) / r with r = kSeekShare.
void chain_offsets(double outputs, int threads, std::uint64_t* offset) {
    const double keep = 1 - kSeekShare;
    double all_kept = 1;
    for (int k = 0; k < threads; ++k) all_kept *= keep;
    const double first = outputs * kSeekShare / (1 - all_kept);
    double kept = 1;
    std::uint64_t last = 0;
    for (int k = 1; k < threads; ++k) {
        kept *= keep;
        const double at = first * (1 - kept) / kSeekShare;
        // Distinct starts, however short the stretches.
        last = at > static_cast<double>(last) ? static_cast<std::uint64_t>(at) : last + 1;
        offset[k - 1] = last;
    }
}

}  // namespace

int threads_for(double outputs) {
    if (const char* forced = std::getenv("QUADRILL_THREADS")) {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(forced, &end, 10);
        if (end != forced && *end == '\0' && errno == 0 && n >= 1)
            return n < Crew::kMaxThreads ? static_cast<int>(n) : Crew::kMaxThreads;
    }
    int n = usable_cores();
    if (n > kDefaultMaxThreads) n = kDefaultMaxThreads;
    const double paying = outputs / kOutputsPerThread;
    if (paying < n) n = static_cast<int>(paying);
    return n > 1 ? n : 1;
}

Run spread_rest(PyObject* module, const Plans& plan, Pause& pause, std::uint64_t* rounds,
                long repetition, std::uint64_t first, Tally* done, SessionPoint* at, Relay* relay) {
    Mt19937& mt = pause.mt();
    const long rest = repetition - done->played;
    if (pause.moved || pause.held || done->played == 0 || rest <= 0) return Run::finished;
    const double mean = static_cast<double>(position_of(mt) - first) / done->played;
    const int threads = threads_for(mean * rest);
    if (threads <= 1) return Run::finished;
    // The positions from the first session of the rest on.
    mt.twists = 0;
    Crew crew(plan, mt);
    std::uint64_t offset[Crew::kMaxThreads];
    chain_offsets(mean * rest, threads, offset);
    if (!crew.start(threads, offset, rest, relay)) return Run::finished;
    Stitch stitch(module, plan, pause, rounds, crew, done, at);
    const Step r = stitch.run(repetition);
    crew.stop();
    switch (r) {
    case Step::go_on:
    case Step::serial:
        stitch.settle();
        return Run::finished;
    case Step::unproven:
        return Run::not_applicable;
    case Step::handed_over:
        return Run::handed_over;
    case Step::error:
        break;
    }
    return Run::error;
}

}  // namespace native
}  // namespace qd
