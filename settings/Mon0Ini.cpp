#include "settings/Mon0Ini.h"

#include "settings/AtomicFile.h"
#include "settings/IniFile.h"
#include "settings/NumberText.h"
#include "settings/ProfileText.h"

namespace h8::settings {
namespace {

// The fields of ComSection in the order of the table's rows.
constexpr std::array<std::pair<IniKey, std::int16_t ComSection::*>, 8> kComFields = {{
    {IniKey::ComPort, &ComSection::comPort},
    {IniKey::BaudRate, &ComSection::baudRate},
    {IniKey::DataSize, &ComSection::dataSize},
    {IniKey::StopBit, &ComSection::stopBit},
    {IniKey::Parity, &ComSection::parity},
    {IniKey::XFlow, &ComSection::xFlow},
    {IniKey::RxCrLf, &ComSection::rxCrLf},
    {IniKey::TxCrLf, &ComSection::txCrLf},
}};

constexpr std::array<IniKey, kSetCount> kSetFields = {IniKey::Ts, IniKey::Ps, IniKey::Is,
                                                      IniKey::Ds};

std::int16_t Int16Default(IniKey id) {
    return static_cast<std::int16_t>(IntDefault(id));
}

std::string PortsKeyName(int comNumber) {
    return "COM" + std::to_string(comNumber);
}

}  // namespace

ComSection LoadComSection(const IniFile& ini) {
    ComSection com;
    for (const auto& [id, field] : kComFields) {
        com.*field = ini.GetIniInt16(Entry(id).section, Key(id), Int16Default(id));
    }
    return com;
}

void StoreComSection(const IniFile& ini, const ComSection& com) {
    for (const auto& [id, field] : kComFields) {
        ini.PutIniString(Entry(id).section, Key(id), NumberText(com.*field));
    }
}

void StoreComHandle(const IniFile& ini, std::int32_t hCommDev) {
    ini.PutIniString(Entry(IniKey::HCommDev).section, Key(IniKey::HCommDev), NumberText(hCommDev));
}

FormPosition LoadFormSection(const IniFile& ini) {
    const auto read = [&ini](IniKey id) {
        return static_cast<float>(ini.GetIniInt(Entry(id).section, Key(id), Int16Default(id)));
    };
    return {read(IniKey::PidLeft), read(IniKey::PidTop)};
}

void StoreFormSection(const IniFile& ini, const FormPosition& position) {
    ini.PutIniString(keys::kForm, Key(IniKey::PidLeft), NumberText(position.left));
    ini.PutIniString(keys::kForm, Key(IniKey::PidTop), NumberText(position.top));
}

std::array<std::string, kSetCount> LoadSetTexts(const IniFile& ini) {
    std::array<std::string, kSetCount> texts;
    for (std::size_t i = 0; i < kSetCount; ++i) {
        texts[i] = ini.GetIniText(keys::kSet, Key(kSetFields[i]));
    }
    return texts;
}

void StoreSetValues(const IniFile& ini, const std::array<double, kSetCount>& values) {
    for (std::size_t i = 0; i < kSetCount; ++i) {
        ini.PutIniString(keys::kSet, Key(kSetFields[i]), NumberText(values[i]));
    }
}

bool LoadLogCsv(const IniFile& ini) {
    return ini.GetIniInt(keys::kLog, Key(IniKey::Csv), Int16Default(IniKey::Csv)) != 0;
}

SectionTexts LoadMqttSection(const IniFile& ini) {
    SectionTexts texts;
    for (const IniEntry& e : kMon0Ini) {
        if (std::string_view(e.section) != keys::kMqtt) continue;
        std::string text = ini.GetIniString(e.section, e.key);
        if (text != keys::kMissing) texts.emplace(e.key, std::move(text));
    }
    return texts;
}

SectionTexts LoadLimitsSection(const IniFile& ini) {
    SectionTexts texts;
    for (const IniEntry& e : kMon0Ini) {
        if (std::string_view(e.section) != keys::kLimits) continue;
        std::string text = ini.GetIniString(e.section, e.key);
        if (text != keys::kMissing) texts.emplace(e.key, std::move(text));
    }
    return texts;
}

SectionTexts LoadTuningSection(const std::filesystem::path& iniPath) {
    SectionTexts texts;
    const FileBytes file = ReadWholeFile(iniPath);
    if (file.status != FileBytes::Status::Ok) return texts;
    for (const IniEntry& e : kMon0Ini) {
        if (std::string_view(e.section) != keys::kTuning) continue;
        if (std::optional<std::string> v = ReadValue(file.bytes, e.section, e.key)) {
            texts.emplace(e.key, std::move(*v));
        }
    }
    return texts;
}

std::optional<std::string> LoadPortsKey(const IniFile& ini, int comNumber) {
    std::string value = ini.GetIniString(keys::kPorts, PortsKeyName(comNumber));
    if (value == keys::kMissing) return std::nullopt;
    return value;
}

void StorePortsKey(const IniFile& ini, int comNumber, const std::string& device) {
    ini.PutIniString(keys::kPorts, PortsKeyName(comNumber), device);
}

}  // namespace h8::settings
