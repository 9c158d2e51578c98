#include "sim/Simulator.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace h8::sim {

std::int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// How often a detached pseudo-terminal is looked at for the monitor.
constexpr int kAttachPollMs = 10;
constexpr int kMaxWaitMs = 50;  // so a stop request is seen soon

std::string Number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

}  // namespace

Simulator::Simulator(const SimOptions& options, SimLink& link, std::ostream* txLog,
                     std::ostream* rxLog, std::ostream* info)
    : options_(options),
      link_(link),
      txLog_(txLog),
      rxLog_(rxLog),
      info_(info),
      controller_(options.plant, options.params, options.heaterMax),
      faults_(options.faults) {}

void Simulator::FrameSlot(std::int64_t nowMs) {
    controller_.Advance(options_.SimulatedSecondsPerFrame());
    nextFrameMs_ += options_.EffectivePeriodMs();
    if (nextFrameMs_ < nowMs) nextFrameMs_ = nowMs + options_.EffectivePeriodMs();
    if (!options_.sendUnattached && !link_.Attached()) return;
    // A split frame may still be on its way when the next slot comes.
    if (options_.frames > 0 && framesSent_ >= options_.frames) return;
    std::error_code ec;
    if (!options_.holdFile.empty() && std::filesystem::exists(options_.holdFile, ec)) {
        if (!held_ && info_ && !options_.quiet) *info_ << "h8sim: frames held\n";
        held_ = true;
        return;
    }
    if (held_ && info_ && !options_.quiet) *info_ << "h8sim: frames again\n";
    held_ = false;

    const int number = ++framesSent_;
    const Sample s = controller_.Current();
    const auto status =
        static_cast<std::uint8_t>(options_.statusByte ? *options_.statusByte : number & 0xFF);
    const MonitorFrame frame = EncodeMonitorFrame(status, s.value1, s.value2);
    FramePlan plan = faults_.Plan(number, frame);
    if (txLog_) {
        *txLog_ << "TX " << number << ' ' << s.value1 << ' ' << s.value2 << ' '
                << HexBytes(frame.data(), frame.size()) << '\n';
        const bool plain = plan.bursts.size() == 1 &&
                           std::equal(frame.begin(), frame.end(), plan.bursts[0].bytes.begin(),
                                      plan.bursts[0].bytes.end());
        if (!plain) {
            for (const auto& b : plan.bursts) *txLog_ << "BURST " << HexBytes(b.bytes) << '\n';
        }
        txLog_->flush();
    }
    if (plan.bursts.empty()) plan.bursts.push_back({0, {}});  // a frame of 0 bytes
    std::int64_t due = nowMs;
    for (std::size_t k = 0; k < plan.bursts.size(); ++k) {
        due += plan.bursts[k].delayMs;
        const bool last = k + 1 == plan.bursts.size();
        pending_.push_back({due, std::move(plan.bursts[k].bytes), last,
                            last ? plan.pauseAfterMs : 0, last && plan.hangUpAfter, number});
    }
}

bool Simulator::SendDue(std::int64_t nowMs) {
    while (!pending_.empty() && pending_.front().dueMs <= nowMs) {
        Pending p = std::move(pending_.front());
        pending_.pop_front();
        if (!p.bytes.empty() && !link_.Write(p.bytes)) {
            if (info_) *info_ << "h8sim: write to the line failed\n";
            return false;
        }
        if (!p.last) continue;
        if (options_.timestamps && txLog_) {
            char when[32];
            std::snprintf(when, sizeof when, "%.6f", MonotonicSeconds());
            *txLog_ << "SENT " << p.number << ' ' << when << '\n' << std::flush;
        }
        if (p.pauseAfterMs > 0) {
            nextFrameMs_ = std::max(nextFrameMs_, nowMs) + p.pauseAfterMs;
            if (info_ && !options_.quiet) *info_ << "h8sim: pausing " << p.pauseAfterMs << " ms\n";
        }
        if (p.hangUpAfter) {
            // No more frames; the line goes once the delay is over.
            hangUpAtMs_ = nowMs + std::max(0, options_.faults.hangUpDelayMs);
            endMs_ = hangUpAtMs_ + options_.lingerMs;
            pending_.clear();
            return true;
        }
        if (options_.frames > 0 && framesSent_ >= options_.frames && endMs_ < 0) {
            endMs_ = nowMs + options_.lingerMs;
        }
    }
    return true;
}

void Simulator::Received(const ParamReceiver::Event& e) {
    if (!e.complete) {
        if (rxLog_) *rxLog_ << "RX-FRAGMENT " << HexBytes(e.bytes) << '\n' << std::flush;
        return;
    }
    ParamFrameBytes bytes{};
    std::copy(e.bytes.begin(), e.bytes.end(), bytes.begin());
    const ControllerParams p = DecodeParamFrame(bytes);
    controller_.SetParams(p);
    ++paramFrames_;
    if (rxLog_) {
        *rxLog_ << "RX " << HexBytes(e.bytes) << " set=" << Number(p.setC) << " P=" << Number(p.p)
                << " I=" << Number(p.i) << " D=" << Number(p.d) << '\n'
                << std::flush;
    }
    if (info_ && !options_.quiet) {
        *info_ << "h8sim: new parameters set=" << Number(p.setC) << " P=" << Number(p.p)
               << " I=" << Number(p.i) << " D=" << Number(p.d) << '\n';
    }
}

void Simulator::ReadInput(std::int64_t nowMs) {
    std::vector<std::uint8_t> in;
    link_.ReadAvailable(in);
    for (const auto& e : receiver_.Feed(in.data(), in.size(), nowMs)) Received(e);
    if (auto e = receiver_.Expire(nowMs)) Received(*e);
}

void Simulator::HangUpNow() {
    link_.HangUp(!options_.keepLink);
    hangUpAtMs_ = -1;
    if (info_ && !options_.quiet) *info_ << "h8sim: line hung up\n";
}

ExitStatus Simulator::Run(const std::atomic<bool>& stop) {
    nextFrameMs_ = MonotonicMs() + options_.EffectivePeriodMs();
    while (!stop.load()) {
        const std::int64_t now = MonotonicMs();
        if (hangUpAtMs_ >= 0 && now >= hangUpAtMs_) HangUpNow();
        if (endMs_ >= 0 && now >= endMs_ && pending_.empty()) break;

        const bool attached = link_.Attached();
        if (attached != wasAttached_ && info_ && !options_.quiet && link_.IsPty()) {
            *info_ << (attached ? "h8sim: monitor attached\n" : "h8sim: monitor detached\n");
        }
        if (wasAttached_ && !attached && link_.IsPty() && link_.Open()) {
            // A killed monitor cannot give up its claim on the line itself.
            const auto r = link_.ReleaseStaleClaim();
            if (r != SimLink::ClaimResult::kNone && info_ && !options_.quiet) {
                *info_ << (r == SimLink::ClaimResult::kLifted
                               ? "h8sim: lifted a claim the monitor left on the line\n"
                               : "h8sim: the line was left claimed; a new one is linked\n");
            }
        }
        wasAttached_ = attached;

        if (endMs_ < 0 && now >= nextFrameMs_) FrameSlot(now);
        if (!SendDue(now)) return kExitWriteFailed;
        if (link_.Open()) ReadInput(now);

        std::int64_t wake = now + kMaxWaitMs;
        if (endMs_ < 0) wake = std::min(wake, nextFrameMs_);
        if (endMs_ >= 0) wake = std::min(wake, endMs_);
        if (hangUpAtMs_ >= 0) wake = std::min(wake, hangUpAtMs_);
        if (!pending_.empty()) wake = std::min(wake, pending_.front().dueMs);
        if (auto d = receiver_.Deadline()) wake = std::min(wake, *d);
        int waitMs = static_cast<int>(std::max<std::int64_t>(0, wake - MonotonicMs()));
        if (link_.Open() && attached) {
            pollfd p{link_.Fd(), POLLIN, 0};
            ::poll(&p, 1, waitMs);
        } else {
            // A pty without its slave reports a hang-up at once on every
            // poll, so look again a little later instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, kAttachPollMs)));
        }
    }
    // Whatever came in during the last wait still counts.
    if (link_.Open()) ReadInput(MonotonicMs());
    return kExitDone;
}

}  // namespace h8::sim
