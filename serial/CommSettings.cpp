#include "serial/CommSettings.h"

#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/NumberText.h"

namespace h8::serial {

namespace keys = settings::keys;

CommSettings LoadCommSettings(const settings::IniFile& ini) {
    CommSettings s;
    s.COMPORT = ini.GetIniInt16(keys::kCom, keys::kComPort, keys::kComPortDefault);
    s.BAUDRATE = ini.GetIniInt16(keys::kCom, keys::kBaudRate, keys::kBaudRateDefault);
    s.DATASIZE = ini.GetIniInt16(keys::kCom, keys::kDataSize, keys::kDataSizeDefault);
    s.STOPBIT = ini.GetIniInt16(keys::kCom, keys::kStopBit, keys::kStopBitDefault);
    s.PARITY = ini.GetIniInt16(keys::kCom, keys::kParity, keys::kParityDefault);
    s.XFLOW = ini.GetIniInt16(keys::kCom, keys::kXFlow, keys::kXFlowDefault);
    s.RxCRLF = ini.GetIniInt16(keys::kCom, keys::kRxCrLf, keys::kRxCrLfDefault);
    s.TxCRLF = ini.GetIniInt16(keys::kCom, keys::kTxCrLf, keys::kTxCrLfDefault);
    return s;
}

void WriteCommSettings(settings::IniFile& ini, const CommSettings& s) {
    using settings::NumberText;
    ini.PutIniString(keys::kCom, keys::kComPort, NumberText(s.COMPORT));
    ini.PutIniString(keys::kCom, keys::kBaudRate, NumberText(s.BAUDRATE));
    ini.PutIniString(keys::kCom, keys::kDataSize, NumberText(s.DATASIZE));
    ini.PutIniString(keys::kCom, keys::kStopBit, NumberText(s.STOPBIT));
    ini.PutIniString(keys::kCom, keys::kParity, NumberText(s.PARITY));
    ini.PutIniString(keys::kCom, keys::kXFlow, NumberText(s.XFLOW));
    ini.PutIniString(keys::kCom, keys::kRxCrLf, NumberText(s.RxCRLF));
    ini.PutIniString(keys::kCom, keys::kTxCrLf, NumberText(s.TxCRLF));
}

}  // namespace h8::serial
