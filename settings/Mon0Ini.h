#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Mon0.ini: every section and key with its type and default, declared once
// in kMon0Ini, and the load and store of each section.  Callers go through
// the section functions, never through key names of their own.
namespace h8::settings {

class IniFile;

// How a key's value is read.
enum class IniType {
    Int16,   // GetIniInt16: a number outside -32768..32767 reads as the default
    Int,     // GetIniInt
    Number,  // a decimal number; written by NumberText
    Text,    // the text as it stands
};

// One row of kMon0Ini for each key; the rows are in this order.
enum class IniKey : std::size_t {
    ComPort,
    BaudRate,
    DataSize,
    StopBit,
    Parity,
    XFlow,
    RxCrLf,
    TxCrLf,
    HCommDev,
    Ts,
    Ps,
    Is,
    Ds,
    PidLeft,
    PidTop,
    Csv,
    MqttHost,
    MqttPort,
    MqttTopic,
    MqttClientId,
    MqttQos,
    MqttUsername,
    MqttPasswordFile,
    MqttCaFile,
    TuningValue1PerDegree,
    TuningBandDegrees,
    TuningBandPercent,
    TuningErrorPerDegree,
    TuningOutputPerValue2,
    TuningTimePerSecond,
    TuningForm,
    TuningMode,
    TuningClosedLoopTime,
    TuningRule,
    TuningDirection,
    TuningOutputLow,
    TuningOutputHigh,
    TuningAntiWindup,
    TuningControlInterval,
};

struct IniEntry {
    IniKey id;
    const char* section;
    const char* key;
    IniType type;
    // The value a missing key stands for, as the file would hold it; empty
    // when there is none (the key's absence means something of its own).
    std::string_view byDefault;
};

namespace keys {
inline constexpr const char* kFileName = "Mon0.ini";

inline constexpr const char* kCom = "COM";
inline constexpr const char* kSet = "SET";
inline constexpr const char* kForm = "FORM";
// The timestamped record beside the data log: Csv=0 switches it off.
inline constexpr const char* kLog = "LOG";
inline constexpr const char* kMqtt = "MQTT";
// What the tuning workbench needs to know of the controller and the record.
inline constexpr const char* kTuning = "TUNING";
// Device paths of the ports on systems without COM names (COM1=/dev/ttyUSB0):
// keys COM1 .. COM29 made from the number, so not rows of the table.  The
// program adds a key for a port it gave a number to; it never changes one.
inline constexpr const char* kPorts = "PORTS";

// What a missing key reads as through GetIniString.
inline constexpr const char* kMissing = "???";
}  // namespace keys

// clang-format off
inline constexpr std::array kMon0Ini = {
    IniEntry{IniKey::ComPort,  keys::kCom, "COMPORT",  IniType::Int16, "0"},
    IniEntry{IniKey::BaudRate, keys::kCom, "BAUDRATE", IniType::Int16, "3"},
    IniEntry{IniKey::DataSize, keys::kCom, "DATASIZE", IniType::Int16, "1"},
    IniEntry{IniKey::StopBit,  keys::kCom, "STOPBIT",  IniType::Int16, "0"},
    IniEntry{IniKey::Parity,   keys::kCom, "PARITY",   IniType::Int16, "2"},
    IniEntry{IniKey::XFlow,    keys::kCom, "XFLOW",    IniType::Int16, "0"},
    IniEntry{IniKey::RxCrLf,   keys::kCom, "RxCRLF",   IniType::Int16, "0"},
    IniEntry{IniKey::TxCrLf,   keys::kCom, "TxCRLF",   IniType::Int16, "1"},
    // Written on every open, for whoever looks; never read.
    IniEntry{IniKey::HCommDev, keys::kCom, "hCommDev", IniType::Int,   ""},
    // The four parameter texts in the order of the boxes and of the frame.
    IniEntry{IniKey::Ts, keys::kSet, "Ts", IniType::Number, ""},
    IniEntry{IniKey::Ps, keys::kSet, "Ps", IniType::Number, ""},
    IniEntry{IniKey::Is, keys::kSet, "Is", IniType::Number, ""},
    IniEntry{IniKey::Ds, keys::kSet, "Ds", IniType::Number, ""},
    // The window position in twips.
    IniEntry{IniKey::PidLeft, keys::kForm, "PIDLeft", IniType::Int, "1000"},
    IniEntry{IniKey::PidTop,  keys::kForm, "PIDTop",  IniType::Int, "1000"},
    IniEntry{IniKey::Csv, keys::kLog, "Csv", IniType::Int, "1"},
    // Publishing is on when Host names a broker.
    IniEntry{IniKey::MqttHost,         keys::kMqtt, "Host",         IniType::Text, ""},
    IniEntry{IniKey::MqttPort,         keys::kMqtt, "Port",         IniType::Int,  "1883"},
    // Missing: h8monitor/<host name>/<application folder name>.
    IniEntry{IniKey::MqttTopic,        keys::kMqtt, "Topic",        IniType::Text, ""},
    IniEntry{IniKey::MqttClientId,     keys::kMqtt, "ClientId",     IniType::Text, ""},
    IniEntry{IniKey::MqttQos,          keys::kMqtt, "Qos",          IniType::Int,  "1"},
    IniEntry{IniKey::MqttUsername,     keys::kMqtt, "Username",     IniType::Text, ""},
    IniEntry{IniKey::MqttPasswordFile, keys::kMqtt, "PasswordFile", IniType::Text, ""},
    IniEntry{IniKey::MqttCaFile,       keys::kMqtt, "CaFile",       IniType::Text, ""},
    // The record's value 1 per degree of the set temperature.
    IniEntry{IniKey::TuningValue1PerDegree, keys::kTuning, "Value1PerDegree", IniType::Number, "1"},
    // The settling band in degrees; missing: BandPercent of the step.
    IniEntry{IniKey::TuningBandDegrees,     keys::kTuning, "BandDegrees",     IniType::Number, ""},
    IniEntry{IniKey::TuningBandPercent,     keys::kTuning, "BandPercent",     IniType::Number, "2"},
    // The controller's units; gains are suggested only when both are given.
    IniEntry{IniKey::TuningErrorPerDegree,  keys::kTuning, "ErrorPerDegree",  IniType::Number, ""},
    IniEntry{IniKey::TuningOutputPerValue2, keys::kTuning, "OutputPerValue2", IniType::Number, ""},
    IniEntry{IniKey::TuningTimePerSecond,   keys::kTuning, "TimePerSecond",   IniType::Number, "1"},
    IniEntry{IniKey::TuningForm,            keys::kTuning, "Form",            IniType::Text, "parallel"},
    IniEntry{IniKey::TuningMode,            keys::kTuning, "Mode",            IniType::Text, "PI"},
    // The rule's knob (SIMC's tauC, lambda) in record seconds; missing: raised until Ms <= 1.3.
    IniEntry{IniKey::TuningClosedLoopTime,  keys::kTuning, "ClosedLoopTime",  IniType::Number, ""},
    // SIMC, AMIGO or Lambda.
    IniEntry{IniKey::TuningRule,            keys::kTuning, "Rule",            IniType::Text, "SIMC"},
    // heating: more output, more temperature; cooling: less.
    IniEntry{IniKey::TuningDirection,       keys::kTuning, "Direction",       IniType::Text, "heating"},
    // The controller's output limits in value-2 units; missing: those seen in the record.
    IniEntry{IniKey::TuningOutputLow,       keys::kTuning, "OutputLow",       IniType::Number, ""},
    IniEntry{IniKey::TuningOutputHigh,      keys::kTuning, "OutputHigh",      IniType::Number, ""},
    // hold: the integral stands still at a limit; none: it keeps integrating.
    IniEntry{IniKey::TuningAntiWindup,      keys::kTuning, "AntiWindup",      IniType::Text, "hold"},
    // The controller's sample interval in record seconds; missing: continuous.
    IniEntry{IniKey::TuningControlInterval, keys::kTuning, "ControlInterval", IniType::Number, ""},
};
// clang-format on

constexpr const IniEntry& Entry(IniKey id) {
    return kMon0Ini[static_cast<std::size_t>(id)];
}
constexpr const char* Key(IniKey id) {
    return Entry(id).key;
}

// The default of a numeric key as a number (0 when it has none).
constexpr std::int32_t IntDefault(IniKey id) {
    std::int32_t v = 0;
    for (char c : Entry(id).byDefault) v = v * 10 + (c - '0');
    return v;
}

namespace detail {
constexpr bool RowsInOrder() {
    for (std::size_t i = 0; i < kMon0Ini.size(); ++i) {
        if (static_cast<std::size_t>(kMon0Ini[i].id) != i) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::RowsInOrder(), "kMon0Ini rows must follow IniKey");

// The names and defaults as the code has used them, taken from the table.
namespace keys {
inline constexpr const char* kComPort = Key(IniKey::ComPort);
inline constexpr const char* kBaudRate = Key(IniKey::BaudRate);
inline constexpr const char* kDataSize = Key(IniKey::DataSize);
inline constexpr const char* kStopBit = Key(IniKey::StopBit);
inline constexpr const char* kParity = Key(IniKey::Parity);
inline constexpr const char* kXFlow = Key(IniKey::XFlow);
inline constexpr const char* kRxCrLf = Key(IniKey::RxCrLf);
inline constexpr const char* kTxCrLf = Key(IniKey::TxCrLf);
inline constexpr const char* kHCommDev = Key(IniKey::HCommDev);
inline constexpr const char* kTs = Key(IniKey::Ts);
inline constexpr const char* kPs = Key(IniKey::Ps);
inline constexpr const char* kIs = Key(IniKey::Is);
inline constexpr const char* kDs = Key(IniKey::Ds);
inline constexpr std::array<const char*, 4> kSetKeys = {kTs, kPs, kIs, kDs};
inline constexpr const char* kPidLeft = Key(IniKey::PidLeft);
inline constexpr const char* kPidTop = Key(IniKey::PidTop);
inline constexpr const char* kCsv = Key(IniKey::Csv);
inline constexpr auto kBaudRateDefault = static_cast<std::int16_t>(IntDefault(IniKey::BaudRate));
inline constexpr auto kPositionDefault = static_cast<std::int16_t>(IntDefault(IniKey::PidLeft));
}  // namespace keys

// [COM]: the eight list positions of the settings dialog.
struct ComSection {
    std::int16_t comPort = 0;
    std::int16_t baudRate = 0;
    std::int16_t dataSize = 0;
    std::int16_t stopBit = 0;
    std::int16_t parity = 0;
    std::int16_t xFlow = 0;
    std::int16_t rxCrLf = 0;
    std::int16_t txCrLf = 0;
    bool operator==(const ComSection&) const = default;
};
ComSection LoadComSection(const IniFile& ini);
// The eight keys in the table's order, as number texts.
void StoreComSection(const IniFile& ini, const ComSection& com);
// [COM] hCommDev: the handle of the device just opened.
void StoreComHandle(const IniFile& ini, std::int32_t hCommDev);

// [FORM]: the window position in twips.
struct FormPosition {
    float left = 0;
    float top = 0;
};
FormPosition LoadFormSection(const IniFile& ini);
void StoreFormSection(const IniFile& ini, const FormPosition& position);

// [SET]: Ts Ps Is Ds, the four parameter boxes.
inline constexpr std::size_t kSetCount = 4;
// As UTF-8 text in the encoding the file was read in, "???" where missing.
std::array<std::string, kSetCount> LoadSetTexts(const IniFile& ini);
// The numbers the texts denote, each in the file's own form.
void StoreSetValues(const IniFile& ini, const std::array<double, kSetCount>& values);

// [LOG] Csv: whether ddd.csv is written.
bool LoadLogCsv(const IniFile& ini);

// The texts of a section's keys that are present, by key name.
using SectionTexts = std::map<std::string, std::string, std::less<>>;

// [MQTT], as GetIniString reads each key.
SectionTexts LoadMqttSection(const IniFile& ini);

// [TUNING] of the file at `iniPath`, each value whole; nothing when the
// file cannot be read.
SectionTexts LoadTuningSection(const std::filesystem::path& iniPath);

// [PORTS] COMn: the device path configured for COM number n, if any.
std::optional<std::string> LoadPortsKey(const IniFile& ini, int comNumber);
void StorePortsKey(const IniFile& ini, int comNumber, const std::string& device);

}  // namespace h8::settings
