/*
 * Gives COM numbers to the ports present in two passes. NumberPorts first looks, through
 * NumberNames, for a number whose key or default device already names the port. The ports left
 * over are sorted by NaturalLess on their StableName and take free numbers from a counter that
 * only rises. Nothing is stored here, so the result depends on the two arguments alone.
 */
#include "serial/PortNumbers.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace h8::serial {
namespace {

// An empty value is turned away first, so a blank key matches no port. Comparing the target as
// well lets a key that holds some other link still find its device.
bool Names(const PortsKey& key, const PresentPort& port) {
    if (key.value.empty()) return false;
    return key.value == port.devicePath || key.target == port.devicePath ||
           (!port.byIdPath.empty() && key.value == port.byIdPath);
}

// A key replaces the default rather than adding to it: with COM1 set to /dev/ttyUSB0, number 1 no
// longer reaches /dev/ttyS0.
bool NumberNames(int n, const PortsKeys& keys, const PresentPort& port) {
    const auto it = keys.find(n);
    if (it != keys.end()) return Names(it->second, port);
    return DefaultDevicePath(n) == port.devicePath;
}

// Texts compared with runs of digits taken as numbers: ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            std::string da = a.substr(i, ei - i);
            std::string db = b.substr(j, ej - j);
            // Without leading zeros the longer run is the larger number, so no conversion that
            // could overflow is needed. For a run of zeros find_first_not_of gives npos, which min
            // cuts to the size, leaving an empty text.
            da.erase(0, std::min(da.find_first_not_of('0'), da.size()));
            db.erase(0, std::min(db.find_first_not_of('0'), db.size()));
            if (da.size() != db.size()) return da.size() < db.size();
            if (da != db) return da < db;
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    // Texts that differ only in leading zeros, such as tty02 and tty2, get here; plain comparison
    // keeps distinct names from tying.
    return a < b;
}

}  // namespace

int ComNumber(const std::string& name) {
    std::string text = name;
    const std::string devicePrefix = "\\\\.\\";
    if (text.rfind(devicePrefix, 0) == 0) text.erase(0, devicePrefix.size());
    // Four to eight characters leave one to five digits after COM, so n cannot pass 99999 or
    // overflow.
    if (text.size() < 4 || text.size() > 8) return 0;
    for (int k = 0; k < 3; ++k) {
        if (std::toupper(static_cast<unsigned char>(text[k])) != "COM"[k]) return 0;
    }
    int n = 0;
    for (std::size_t k = 3; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (!std::isdigit(c)) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string DefaultDevicePath(int comNumber) {
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

std::string StableName(const PresentPort& port) {
    return port.byIdPath.empty() ? port.devicePath : port.byIdPath;
}

std::vector<NumberedPort> NumberPorts(const std::vector<PresentPort>& present,
                                      const PortsKeys& keys) {
    std::vector<NumberedPort> result;
    result.reserve(present.size());
    std::set<std::string> presentDevices;
    for (const PresentPort& port : present) presentDevices.insert(port.devicePath);

    std::vector<std::size_t> unnamed;
    for (std::size_t k = 0; k < present.size(); ++k) {
        NumberedPort numbered{present[k], 0, false};
        for (int n = 1; n <= kComNumbers && numbered.comNumber == 0; ++n) {
            if (NumberNames(n, keys, present[k])) numbered.comNumber = n;
        }
        if (numbered.comNumber == 0) unnamed.push_back(k);
        result.push_back(std::move(numbered));
    }

    // The same device listed twice (a driver reporting it under two names)
    // gets one number.
    std::stable_sort(unnamed.begin(), unnamed.end(), [&present](std::size_t a, std::size_t b) {
        return NaturalLess(StableName(present[a]), StableName(present[b]));
    });
    std::map<std::string, int> given;
    int next = 1;
    for (const std::size_t k : unnamed) {
        const std::string name = StableName(present[k]);
        if (const auto it = given.find(name); it != given.end()) {
            result[k].comNumber = it->second;
            result[k].assigned = true;
            continue;
        }
        // With no keys and ttyS0, ttyUSB0 and ttyUSB1 present, ttyS0 has 1 by default, so the
        // adapters get 2 and 3.
        while (next <= kAssignableComNumbers &&
               (keys.count(next) != 0 || presentDevices.count(DefaultDevicePath(next)) != 0)) {
            ++next;
        }
        // Once the numbers run out, the remaining ports keep comNumber 0.
        if (next > kAssignableComNumbers) break;
        result[k].comNumber = next;
        result[k].assigned = true;
        given[name] = next;
        ++next;
    }
    return result;
}

}  // namespace h8::serial
