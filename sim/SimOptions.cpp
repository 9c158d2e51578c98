/*
 * Turns command-line arguments into one set of simulator options, and holds the help text that
 * describes them. Two tables drive the parser: one maps option names that take a value to
 * functions that check the text and store it, the other maps plain switches to the bool they set.
 * The parser walks the arguments once, filling a local options object, and stops at the first
 * error or request for help. Defaults that depend on which options were given are settled after
 * the walk, so the order of arguments does not matter for them. The two timing methods then derive
 * frame spacing and simulated time per frame from the stored period and speed-up.
 */
#include "sim/SimOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <system_error>

namespace h8::sim {

// Wall-clock gap between frames. Fast frames divide the period by the speed-up: 1000 ms at 3 gives
// 333 ms. The floor of 1 matters when the quotient rounds to 0, as with 1 ms at speed-up 10.
int SimOptions::EffectivePeriodMs() const {
    if (!fastFrames) return periodMs;
    return std::max(1, static_cast<int>(std::lround(periodMs / speedup)));
}

// Counterpart of EffectivePeriodMs: the speed-up goes either into shorter gaps or into longer
// steps, not both. With a period of 1000 ms and speed-up 10, fast frames advance 1 s every 100 ms,
// otherwise 10 s every 1000 ms; both run ten times real time. Where the 1 ms floor applies, the
// fast mode falls short of the requested ratio.
double SimOptions::SimulatedSecondsPerFrame() const {
    if (fastFrames) return periodMs / 1000.0;
    return periodMs / 1000.0 * speedup;
}

namespace {

// The whole text must be one decimal number within low..high, both ends included. from_chars skips
// no blanks and takes no plus sign, so " 5", "+5", "5x" and an empty string all fail, as does a
// number too large for int. `out` keeps its old value on failure.
bool ToInt(const std::string& s, int& out, int low, int high) {
    int v = 0;
    const auto* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || v < low || v > high) return false;
    out = v;
    return true;
}

// Accepts what stod accepts, such as "1e3", but only if it uses up the whole text.
bool ToDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    std::size_t used = 0;
    try {
        const double v = std::stod(s, &used);
        // stod parses "nan" and "inf" without complaint. NaN has to be stopped here, because the
        // range test in Real compares with < and >, which are both false for NaN and would let it
        // through.
        if (used != s.size() || !std::isfinite(v)) return false;
        out = v;
        return true;
    } catch (...) {
        // stod reports text that is no number, or one out of range, by throwing; here both become
        // an ordinary refusal.
        return false;
    }
}

using Setter = std::function<bool(SimOptions&, const std::string&)>;

// The makers below return a closure that outlives the call, so it captures the member pointer and
// limits by value. The options object is passed in only when the setter runs, which lets one
// shared table serve any number of parses.
Setter Int(int SimOptions::*field, int low, int high) {
    return [=](SimOptions& o, const std::string& v) { return ToInt(v, o.*field, low, high); };
}
// A separate maker is needed because a pointer to a member of FaultConfig can only be applied to
// the nested `faults` object, not to SimOptions itself.
Setter FaultInt(int FaultConfig::*field, int low, int high) {
    return
        [=](SimOptions& o, const std::string& v) { return ToInt(v, o.faults.*field, low, high); };
}
// Parses as int first, so a negative value is refused by the range check before the cast to an
// unsigned type could wrap it. This relies on `low` being 0 or more.
Setter FaultSize(std::size_t FaultConfig::*field, int low, int high) {
    return [=](SimOptions& o, const std::string& v) {
        int n = 0;
        if (!ToInt(v, n, low, high)) return false;
        o.faults.*field = static_cast<std::size_t>(n);
        return true;
    };
}
// Takes an accessor returning a reference instead of a member pointer, since a member pointer
// cannot reach through `plant` or `params` to a field inside them. Both limits are allowed values.
template <typename F>
Setter Real(F get, double low, double high) {
    return [=](SimOptions& o, const std::string& v) {
        double d = 0;
        if (!ToDouble(v, d) || d < low || d > high) return false;
        get(o) = d;
        return true;
    };
}
Setter Text(std::string SimOptions::*field) {
    return [=](SimOptions& o, const std::string& v) {
        // Catches "--link=" with nothing after the equals sign, which would otherwise store an
        // empty path.
        if (v.empty()) return false;
        o.*field = v;
        return true;
    };
}

const std::map<std::string, Setter>& ValueOptions() {
    constexpr int kBig = 1 << 30;
    // Built on the first call and shared afterwards. Some limits come from the parameter frame:
    // -3276.8..3276.7 is a signed 16-bit number of tenths, and a gain of 214 times 10,000,000 is
    // 2,140,000,000, just inside signed 32-bit, where 215 would not fit. "--short" stops at 4
    // because a full frame has 5 bytes.
    static const std::map<std::string, Setter> table = {
        {"--link", Text(&SimOptions::linkPath)},
        {"--device", Text(&SimOptions::devicePath)},
        {"--baud", Int(&SimOptions::baud, 50, 4000000)},
        {"--parity",
         [](SimOptions& o, const std::string& v) {
             // The length test comes first so that v[0] exists and "EO" is not taken for "E".
             if (v.size() != 1 || std::string("NEOneo").find(v[0]) == std::string::npos)
                 return false;
             // Stored in upper case, so later comparisons need only one form. toupper is undefined
             // for negative char values, hence the unsigned cast.
             o.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
             return true;
         }},
        {"--period", Int(&SimOptions::periodMs, 1, 3600000)},
        {"--speedup", Real([](SimOptions& o) -> double& { return o.speedup; }, 0.001, 1e6)},
        {"--frames", Int(&SimOptions::frames, 0, kBig)},
        {"--linger", Int(&SimOptions::lingerMs, 0, 3600000)},
        {"--hold-file", Text(&SimOptions::holdFile)},
        {"--status-byte",
         [](SimOptions& o, const std::string& v) {
             int b = 0;
             if (!ToInt(v, b, 0, 255)) return false;
             o.statusByte = b;
             return true;
         }},
        {"--tx-log", Text(&SimOptions::txLog)},
        {"--rx-log", Text(&SimOptions::rxLog)},
        {"--ambient", Real([](SimOptions& o) -> double& { return o.plant.ambientC; }, -50, 500)},
        {"--start-temp", Real([](SimOptions& o) -> double& { return o.plant.startC; }, -50, 2000)},
        {"--heater-rise",
         Real([](SimOptions& o) -> double& { return o.plant.heaterRiseC; }, 0, 2000)},
        {"--tau", Real([](SimOptions& o) -> double& { return o.plant.timeConstantS; }, 0, 1e6)},
        {"--dead-time", Real([](SimOptions& o) -> double& { return o.plant.deadTimeS; }, 0, 3600)},
        {"--heater-max", Real([](SimOptions& o) -> double& { return o.heaterMax; }, 0, 1)},
        {"--set", Real([](SimOptions& o) -> double& { return o.params.setC; }, -3276.8, 3276.7)},
        {"--p", Real([](SimOptions& o) -> double& { return o.params.p; }, -214, 214)},
        {"--i", Real([](SimOptions& o) -> double& { return o.params.i; }, -214, 214)},
        {"--d", Real([](SimOptions& o) -> double& { return o.params.d; }, -214, 214)},
        {"--split-at", FaultSize(&FaultConfig::splitAt, 1, 4096)},
        {"--split-gap", FaultInt(&FaultConfig::splitGapMs, 0, 3600000)},
        {"--split-every", FaultInt(&FaultConfig::splitEvery, 0, kBig)},
        {"--noise", FaultInt(&FaultConfig::noiseBytes, 0, 12000)},
        {"--noise-every", FaultInt(&FaultConfig::noiseEvery, 0, kBig)},
        {"--short", FaultSize(&FaultConfig::shortLength, 0, 4)},
        {"--short-every", FaultInt(&FaultConfig::shortEvery, 0, kBig)},
        {"--pause-after", FaultInt(&FaultConfig::pauseAfter, 0, kBig)},
        {"--pause-ms", FaultInt(&FaultConfig::pauseMs, 0, 3600000)},
        {"--hangup-after", FaultInt(&FaultConfig::hangUpAfter, 0, kBig)},
        {"--hangup-delay", FaultInt(&FaultConfig::hangUpDelayMs, 0, 3600000)},
        {"--seed",
         [](SimOptions& o, const std::string& v) {
             int s = 0;
             if (!ToInt(v, s, 0, kBig)) return false;
             o.faults.seed = static_cast<std::uint32_t>(s);
             return true;
         }},
    };
    return table;
}

// A switch can only be turned on; its presence sets the bool to true and no spelling sets it back.
const std::map<std::string, bool SimOptions::*>& FlagOptions() {
    static const std::map<std::string, bool SimOptions::*> table = {
        {"--fast-frames", &SimOptions::fastFrames},         {"--keep-link", &SimOptions::keepLink},
        {"--send-unattached", &SimOptions::sendUnattached}, {"--quiet", &SimOptions::quiet},
        {"--timestamps", &SimOptions::timestamps},
    };
    return table;
}

}  // namespace

ParsedArgs ParseArgs(const std::vector<std::string>& args) {
    ParsedArgs result;
    SimOptions o;
    bool startGiven = false, splitEveryGiven = false, noiseEveryGiven = false,
         shortEveryGiven = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string name = args[k];
        std::optional<std::string> value;
        // Splits at the first equals sign only, so "--link=a=b" yields the value "a=b". The value
        // is copied before the name is cut short, as both come from the same string.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Wins over whatever follows, which is not checked at all; an error in an earlier argument
        // has already returned.
        if (name == "--help" || name == "-h") {
            result.help = true;
            return result;
        }
        if (const auto f = FlagOptions().find(name); f != FlagOptions().end()) {
            // Tests whether a value is present, not whether it has text, so "--quiet=" is refused
            // just like "--quiet=1".
            if (value) {
                result.error = name + " takes no value";
                return result;
            }
            o.*(f->second) = true;
            continue;
        }
        const auto s = ValueOptions().find(name);
        if (s == ValueOptions().end()) {
            result.error = "unknown option " + name;
            return result;
        }
        if (!value) {
            if (k + 1 >= args.size()) {
                result.error = name + " needs a value";
                return result;
            }
            // The next argument is taken whatever it looks like, which is what lets "--set -5"
            // work. Advancing k keeps it from being read as an option of its own.
            value = args[++k];
        }
        if (!s->second(o, *value)) {
            result.error = "bad value for " + name + ": " + *value;
            return result;
        }
        // These record that an option was named, because its stored value cannot show whether it
        // was typed or is the default.
        startGiven |= name == "--start-temp";
        splitEveryGiven |= name == "--split-every";
        noiseEveryGiven |= name == "--noise-every";
        shortEveryGiven |= name == "--short-every";
        // Handled here and not after the loop because a length of 0 is a valid request, so the
        // value cannot tell whether the fault was asked for. "--short 2 --short-every 5" sets 1
        // and then 5; in the reverse order the flag protects the 5.
        if (name == "--short" && !shortEveryGiven) o.faults.shortEvery = 1;
    }
    // Naming a fault switches it on for every frame unless "every" says otherwise.
    if (o.faults.splitAt > 0 && !splitEveryGiven) o.faults.splitEvery = 1;
    if (o.faults.noiseBytes > 0 && !noiseEveryGiven) o.faults.noiseEvery = 1;
    // Must wait until all arguments are read, since "--ambient" may come last: "--ambient 40"
    // alone also starts the oven at 40.
    if (!startGiven) o.plant.startC = o.plant.ambientC;
    result.options = o;
    return result;
}

// The defaults and ranges quoted here are plain text, so a change to the option tables or the
// default values has to be repeated by hand. The 193 degC follows from the proportional part
// alone: 0.08 x (200 - T) = (T - 25) / 300 gives T = 193. The raw string ends at the first closing
// parenthesis followed by a double quote, so that pair must not occur in the text.
std::string HelpText() {
    return R"(usage: h8sim [options]

A simulated temperature controller for H8 Monitor.  It opens a
pseudo-terminal (or the serial device given with --device), links it for the
monitor, sends a 5-byte frame every period and applies the 16-byte parameter
frames the monitor sends.  Point the monitor at the link with
  [PORTS]
  COM1=<absolute path of the link>
in its Mon0.ini.

The frame: byte 0 a sequence count (or --status-byte), then value 1 and
value 2, unsigned 16-bit, most significant byte first, sent as one burst.
  value 1 = temperature x 4       (200 degC -> 800; chart shows 0..308 degC)
  value 2 = heater output x 700   (0 = off, 700 = full power)
Frames go out only while the monitor holds the link open (a pseudo-terminal
keeps what is written while nobody reads it; the monitor would get it all
at once); --send-unattached sends regardless.

The parameter frame: set temperature x10 (signed 16-bit), P, I, D x10,000,000
(signed 32-bit), two zero bytes.  Until one arrives, the --set/--p/--i/--d
values apply (the panel's own defaults).

The loop (every 0.1 s of simulated time):
  error  = (set - measured) in tenths of a degree
  output = P*error + I*integral(error dt, seconds) + D*d(error)/dt,
           held within 0..--heater-max; the integral stands still while the
           output is pinned at a limit.
  So P 0.008 is a proportional band of 12.5 degC; with the defaults the oven
  reaches about 193 degC within two minutes and creeps towards 200 as the
  integral builds up; P 0.02 makes it hunt; I 0.0001 removes the offset
  within five minutes.
The plant: a first-order lag with dead time,
  dT/dt = (ambient + heater-rise * output(t - dead-time) - T) / tau.

Line and timing:
  --link PATH         symlink to the pseudo-terminal (default ./ttyH8sim)
  --device PATH       use this serial device instead (no link is made)
  --baud N            device speed (default 4800), 8 data bits, 1 stop bit
  --parity N|E|O      device parity (default E, as the monitor's defaults)
  --period MS         wall-clock time between frames (default 1000)
  --speedup F         simulated seconds per wall-clock second (default 1):
                      each frame advances the oven by period x F
  --fast-frames       with --speedup: keep period of simulated time per frame
                      and send frames every period / F of wall time instead
  --frames N          end after N frames (default: run until a signal)
  --linger MS         stay this long after the last frame (still reading and
                      logging parameter frames) or after a hang-up (default 0)
  --hold-file PATH    send no frame while PATH exists (the oven runs on and
                      parameter frames are still read): frames stop and come
                      back on command; with --frames N and --linger, frames
                      stop for good after N
  --status-byte N     send N (0..255) as byte 0 instead of the sequence count
  --send-unattached   send frames even while nobody holds the link open

Logs ("-" is stdout; a file is appended to and flushed every line):
  --tx-log FILE       every frame sent: "TX <n> <value1> <value2> <hex bytes>"
                      and every burst of a faulted frame: "BURST <hex>"
  --rx-log FILE       every parameter frame received:
                      "RX <16 hex bytes> set=<degC> P=<p> I=<i> D=<d>", and
                      "RX-FRAGMENT <hex>" for bytes short of a frame that were
                      followed by 100 ms of quiet (dropped)
  --timestamps        also log "SENT <n> <seconds>" when the last byte of
                      frame n was written (CLOCK_MONOTONIC, to compare with
                      what another process sees)
  --quiet             no progress messages on stderr

Oven and controller:
  --ambient C         ambient temperature (default 25)
  --start-temp C      temperature at start (default ambient)
  --heater-rise C     steady rise above ambient at full output (default 300)
  --tau S             time constant (default 90)
  --dead-time S       dead time (default 3)
  --heater-max F      output limit, share of full power 0..1 (default 1)
  --set C --p P --i I --d D
                      parameters before the first parameter frame
                      (default 200, 0.008, 0.00001, 0)

Faults (frames count from 1; an "every" of N means frames N, 2N, ...):
  --split-at K        send a frame as two bursts, bytes 0..K-1 and the rest
  --split-gap MS      time between the two bursts (default 100; above 170
                      the monitor sees two frames)
  --split-every N     split only every Nth frame (default 1)
  --noise N           append N pseudo-random bytes to a frame's burst
  --noise-every N     (default 1)
  --short L           send only the first L (0..4) bytes of a frame
  --short-every N     (default 1)
  --pause-after N     after frame N send nothing for --pause-ms MS (the oven
                      stands still meanwhile: it moves on with every frame)
  --hangup-after N    after frame N close the pseudo-terminal: the monitor's
                      reads and writes fail from then on (a failing write on
                      the 設定 button); h8sim ends after --linger, removing
                      the link unless --keep-link
  --hangup-delay MS   from the last byte of that frame to the hang-up
                      (default 20; a pseudo-terminal drops what the monitor
                      has not read yet, so 300 lets it take the frame first)
  --seed N            seed of the noise bytes (default 1)

Exit status: 0 done (frame limit, hang-up or SIGINT/SIGTERM), 1 the line
could not be opened, 2 bad usage, 3 a write to the line failed.
)";
}

}  // namespace h8::sim
