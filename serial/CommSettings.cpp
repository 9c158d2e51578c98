#include "serial/CommSettings.h"

#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/NumberText.h"

namespace h8::serial {

namespace keys = settings::keys;

CommSettings LoadCommSettings(const settings::IniFile& ini) {
    CommSettings s;
    s.comPort = ini.GetIniInt16(keys::kCom, keys::kComPort, keys::kComPortDefault);
    s.baudRate = ini.GetIniInt16(keys::kCom, keys::kBaudRate, keys::kBaudRateDefault);
    s.dataSize = ini.GetIniInt16(keys::kCom, keys::kDataSize, keys::kDataSizeDefault);
    s.stopBit = ini.GetIniInt16(keys::kCom, keys::kStopBit, keys::kStopBitDefault);
    s.parity = ini.GetIniInt16(keys::kCom, keys::kParity, keys::kParityDefault);
    s.xFlow = ini.GetIniInt16(keys::kCom, keys::kXFlow, keys::kXFlowDefault);
    s.rxCrLf = ini.GetIniInt16(keys::kCom, keys::kRxCrLf, keys::kRxCrLfDefault);
    s.txCrLf = ini.GetIniInt16(keys::kCom, keys::kTxCrLf, keys::kTxCrLfDefault);
    return s;
}

void WriteCommSettings(settings::IniFile& ini, const CommSettings& s) {
    using settings::NumberText;
    ini.PutIniString(keys::kCom, keys::kComPort, NumberText(s.comPort));
    ini.PutIniString(keys::kCom, keys::kBaudRate, NumberText(s.baudRate));
    ini.PutIniString(keys::kCom, keys::kDataSize, NumberText(s.dataSize));
    ini.PutIniString(keys::kCom, keys::kStopBit, NumberText(s.stopBit));
    ini.PutIniString(keys::kCom, keys::kParity, NumberText(s.parity));
    ini.PutIniString(keys::kCom, keys::kXFlow, NumberText(s.xFlow));
    ini.PutIniString(keys::kCom, keys::kRxCrLf, NumberText(s.rxCrLf));
    ini.PutIniString(keys::kCom, keys::kTxCrLf, NumberText(s.txCrLf));
}

}  // namespace h8::serial
