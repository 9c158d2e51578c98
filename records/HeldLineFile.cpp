/*
 * Appends lines to a file that is open only during each attempt, queues in memory the lines it
 * refuses, and at the end moves what is left to a rescue file or hands it back as text. Append and
 * WriteHeld both go through OpenAndCatchUp, which drains the queue from the front.
 * WriteHeldOrRescue makes one last attempt that way and then empties the queue whatever happens,
 * so the outcome it returns is the only record of the remaining lines. DescribeHeldLines turns
 * that outcome into messages.
 */
#include "records/HeldLineFile.h"

#include <QDateTime>
#include <QFile>
#include <system_error>

#include "platform/Diagnostics.h"

namespace h8::records {
namespace {

std::string Lines(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
}

}  // namespace

std::string DescribeHeldLines(const HeldLinesOutcome& outcome, const std::filesystem::path& path) {
    using platform::DiagnosticLine;
    const std::string file = path.string();
    const std::string name = path.filename().string();
    std::string out;
    if (outcome.appended > 0) {
        out += DiagnosticLine("on the way out, " + file + " took " + Lines(outcome.appended) +
                              " held while it could not be written");
    }
    // WriteHeldOrRescue sets at most one of these two counts, and either one means the file
    // refused its last attempt.
    if (outcome.rescued > 0 || outcome.unwrittenCount > 0) {
        out += DiagnosticLine(file + " still cannot be written" +
                              (outcome.fileError.empty() ? "" : " (" + outcome.fileError + ")"));
    }
    for (const auto& e : outcome.rescueErrors) out += DiagnosticLine("no rescue file in " + e);
    if (outcome.rescued > 0) {
        out += DiagnosticLine("the " + Lines(outcome.rescued) + " " + name + " did not take " +
                              (outcome.rescued == 1 ? "is" : "are, in order,") + " in " +
                              outcome.rescueFile.string());
    }
    if (outcome.unwrittenCount > 0) {
        // The lines themselves follow as they are, for whoever copies them back.
        out +=
            DiagnosticLine("the " + Lines(outcome.unwrittenCount) + " " + name + " did not take " +
                           (outcome.unwrittenCount == 1 ? "follows" : "follow, in order") + ":") +
            outcome.unwritten;
    }
    if (outcome.dropped > 0) {
        out += DiagnosticLine(Lines(outcome.dropped) + " for " + name +
                              " arrived after the held maximum was reached and " +
                              (outcome.dropped == 1 ? "was" : "were") + " dropped");
    }
    return out;
}

HeldLineFile::HeldLineFile(std::filesystem::path path, std::size_t maxPending, std::string header)
    : path_(std::move(path)), file_(path_), maxPending_(maxPending), header_(std::move(header)) {}

HeldLineFile::~HeldLineFile() = default;
HeldLineFile::HeldLineFile(HeldLineFile&&) noexcept = default;
HeldLineFile& HeldLineFile::operator=(HeldLineFile&&) noexcept = default;

bool HeldLineFile::Append(std::string line) {
    // The && keeps the order: the new line is tried only once the queue is empty, so it can't
    // overtake a held one.
    const bool written = OpenAndCatchUp() && file_.Write(line);
    file_.Close();
    if (written) return true;
    // With a bound of 3 and three lines held, a fourth is only counted; a bound of 0 holds
    // nothing.
    if (pending_.size() < maxPending_) {
        pending_.push_back(std::move(line));
    } else {
        ++dropped_;
    }
    return false;
}

FaultChange HeldLineFile::AppendLine(std::string line) {
    const bool written = Append(std::move(line));
    // Success while not faulted, or failure while already faulted, changes nothing. Append and
    // WriteHeld called directly leave faulted_ as it was.
    if (written == !faulted_) return FaultChange::None;
    faulted_ = !written;
    return written ? FaultChange::Ended : FaultChange::Began;
}

bool HeldLineFile::WriteHeld() {
    // Returning before the open means an empty queue never touches the file, not even to write its
    // header.
    if (pending_.empty()) return true;
    const bool caughtUp = OpenAndCatchUp();
    file_.Close();
    return caughtUp;
}

HeldLinesOutcome HeldLineFile::WriteHeldOrRescue(
    const std::vector<std::filesystem::path>& rescueFolders) {
    HeldLinesOutcome outcome;
    // Taken over before the early return, so drops are reported even when nothing is held, and a
    // second call does not report them again.
    outcome.dropped = dropped_;
    dropped_ = 0;
    if (pending_.empty()) return outcome;

    const std::size_t held = pending_.size();
    WriteHeld();
    // The queue shrinks by one for each line written: 5 held and 2 left gives 3 appended.
    outcome.appended = held - pending_.size();
    if (pending_.empty()) return outcome;
    outcome.fileError = LastError();

    std::string bytes = header_;
    for (const auto& line : pending_) bytes += line;
    const std::size_t left = pending_.size();
    // From here the lines exist only in bytes, so each path below must report them as rescued or
    // unwritten.
    pending_.clear();
    for (const auto& folder : rescueFolders) {
        if (WriteRescueFile(folder, bytes, outcome)) {
            outcome.rescued = left;
            return outcome;
        }
    }
    // The header is cut off again, since only the held lines are handed back.
    outcome.unwritten = bytes.substr(header_.size());
    outcome.unwrittenCount = left;
    return outcome;
}

bool HeldLineFile::WriteRescueFile(const std::filesystem::path& folder, const std::string& bytes,
                                   HeldLinesOutcome& outcome) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The result is not checked here: if the folder can't be made, the open below fails and
    // records the reason.
    fs::create_directories(folder, ec);
    const std::string base =
        path_.stem().string() + "-rescued-" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    // The first try has no number, later ones end in -2, -3 and so on before the extension, for
    // rescues within the same second.
    for (int n = 1; n <= 100; ++n) {
        std::string name = base;
        if (n > 1) name += '-' + std::to_string(n);
        name += path_.extension().string();
        const fs::path candidate = folder / name;
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (fs::exists(fs::symlink_status(candidate, ec))) continue;
        QFile file(candidate);
        // NewOnly: never into a file that is there, not even one made meanwhile.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            // A name taken since the check above moves on to the next number; any other failure
            // gives up on this folder.
            if (fs::exists(fs::symlink_status(candidate, ec))) continue;
            outcome.rescueErrors.push_back(fs::path(folder).make_preferred().string() + ": " +
                                           file.errorString().toStdString());
            return false;
        }
        const auto size = static_cast<qint64>(bytes.size());
        const bool whole = file.write(bytes.data(), size) == size;
        // Read before close(), which clears the error text.
        const std::string why = file.errorString().toStdString();
        file.close();
        // The error is checked after close() so that a failure while closing also counts.
        if (whole && file.error() == QFileDevice::NoError) {
            // In the platform's own separators (a folder from the toolkit
            // may come with "/" on Windows).
            outcome.rescueFile = fs::path(candidate).make_preferred();
            return true;
        }
        // A partial copy must not stay behind, because the next folder gets all the lines again.
        file.remove();
        outcome.rescueErrors.push_back(fs::path(folder).make_preferred().string() + ": " + why);
        return false;
    }
    outcome.rescueErrors.push_back(folder.string() + ": no free file name");
    return false;
}

bool HeldLineFile::OpenAndCatchUp() {
    if (!file_.Open()) return false;
    // If the header fails, no held line is written, so none can land ahead of it.
    if (!header_.empty() && file_.IsEmpty() && !file_.Write(header_)) return false;
    // Lines held from a fault go first, so the file keeps the order of arrival.
    while (!pending_.empty() && file_.Write(pending_.front())) pending_.pop_front();
    // A line leaves the queue only after its write succeeded, so a refusal midway keeps that line
    // and all later ones in order.
    return pending_.empty();
}

}  // namespace h8::records
