#pragma once

#include <array>
#include <cstdint>

// Sections, keys and defaults of Mon0.ini, defined once.
namespace h8::settings::keys {

inline constexpr const char* kFileName = "Mon0.ini";

inline constexpr const char* kCom = "COM";
inline constexpr const char* kComPort = "COMPORT";
inline constexpr const char* kBaudRate = "BAUDRATE";
inline constexpr const char* kDataSize = "DATASIZE";
inline constexpr const char* kStopBit = "STOPBIT";
inline constexpr const char* kParity = "PARITY";
inline constexpr const char* kXFlow = "XFLOW";
inline constexpr const char* kRxCrLf = "RxCRLF";
inline constexpr const char* kTxCrLf = "TxCRLF";
inline constexpr const char* kHCommDev = "hCommDev";

inline constexpr std::int16_t kComPortDefault = 0;
inline constexpr std::int16_t kBaudRateDefault = 3;
inline constexpr std::int16_t kDataSizeDefault = 1;
inline constexpr std::int16_t kStopBitDefault = 0;
inline constexpr std::int16_t kParityDefault = 2;
inline constexpr std::int16_t kXFlowDefault = 0;
inline constexpr std::int16_t kRxCrLfDefault = 0;
inline constexpr std::int16_t kTxCrLfDefault = 1;

inline constexpr const char* kSet = "SET";
inline constexpr const char* kTs = "Ts";
inline constexpr const char* kPs = "Ps";
inline constexpr const char* kIs = "Is";
inline constexpr const char* kDs = "Ds";
// The four parameter keys in the order of the boxes and of the frame.
inline constexpr std::array<const char*, 4> kSetKeys = {kTs, kPs, kIs, kDs};

inline constexpr const char* kForm = "FORM";
inline constexpr const char* kPidLeft = "PIDLeft";
inline constexpr const char* kPidTop = "PIDTop";
inline constexpr std::int16_t kPositionDefault = 1000;

// The timestamped record beside the data log: Csv=0 switches it off.
inline constexpr const char* kLog = "LOG";
inline constexpr const char* kCsv = "Csv";
inline constexpr int kCsvDefault = 1;

// Device paths of the ports on systems without COM names (COM1=/dev/ttyUSB0).
// The program adds a key for a port it gave a number to; it never changes one.
inline constexpr const char* kPorts = "PORTS";

// What a missing key reads as through GetIniString.
inline constexpr const char* kMissing = "???";

}  // namespace h8::settings::keys
