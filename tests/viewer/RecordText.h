#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <cstdint>
#include <cstdio>
#include <string>

namespace h8::test {

// A ddd.csv written row by row as the monitor writes it: times from a fixed
// start in +09:00, seconds since it.
class RecordText {
  public:
    static constexpr const char* kHeader =
        "time,seconds,event,value1,value2,set_temperature,p_gain,i_gain,d_gain,detail\r\n";
    // 2026-12-22T08:00:00.000+09:00
    static constexpr std::int64_t kStartMs = 1797894000000;

    RecordText() : text_(kHeader) {}

    RecordText& Start(std::int64_t ms, const std::string& port = "COM1") {
        return Row(ms, "start", "", "", "", port);
    }
    RecordText& Frame(std::int64_t ms, int v1, int v2) {
        return Row(ms, "frame", std::to_string(v1), std::to_string(v2), "", "");
    }
    RecordText& Set(std::int64_t ms, double t, double p, double i, double d) {
        char params[128];
        std::snprintf(params, sizeof params, "%g,%g,%g,%g", t, p, i, d);
        return Row(ms, "set", "", "", params, "");
    }
    RecordText& Raw(const std::string& line) {
        text_ += line + "\r\n";
        return *this;
    }
    const std::string& Text() const { return text_; }

    static std::string TimeText(std::int64_t ms) {
        return QDateTime::fromMSecsSinceEpoch(kStartMs + ms, QTimeZone(9 * 3600))
                   .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                   .toStdString() +
               "+09:00";
    }

  private:
    RecordText& Row(std::int64_t ms, const char* event, const std::string& v1,
                    const std::string& v2, const std::string& params, const std::string& detail) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%lld.%03lld", static_cast<long long>(ms / 1000),
                      static_cast<long long>(ms % 1000));
        text_ += TimeText(ms) + "," + seconds + "," + event + "," + v1 + "," + v2 + "," +
                 (params.empty() ? std::string(",,,") : params) + "," + detail + "\r\n";
        return *this;
    }

    std::string text_;
};

}  // namespace h8::test
