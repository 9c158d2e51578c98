/*
 * Checks the two decision functions behind opening the port and sending, each as a table. They
 * take the result of an attempt and the operator's answer, if there is one, and return the next
 * step. They neither open a port nor show a box, so every row is a plain call and a comparison. An
 * empty answer means that the operator has not been asked, and the same failure then leads to the
 * question instead of to its consequence.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "session/OpenSteps.h"

namespace h8::session {
namespace {

using platform::Answer;
using serial::OpenResult;

// One row of the open table. The attempt matters because a forced open that finds no device ends
// the program, while a plain one asks whether to force.
struct OpenCase {
    const char* name;
    OpenResult result;
    OpenAttempt attempt;
    std::optional<Answer> answer;
    OpenStep step;
    bool leavesHandle;
};

class NextOpenStepTest : public ::testing::TestWithParam<OpenCase> {};

// LeavesHandle looks at the result alone, so rows with the same result must agree on it. It is not
// the same as success: a refused line or refused queues leave a handle although the step is not
// Opened, while a missing device leaves none.
TEST_P(NextOpenStepTest, TheStepAfterAnAttemptAndTheAnswer) {
    const OpenCase& c = GetParam();
    EXPECT_EQ(NextOpenStep(c.result, c.attempt, c.answer), c.step);
    EXPECT_EQ(LeavesHandle(c.result), c.leavesHandle);
}

// The whole table: every outcome of an attempt, plain and forced, before
// and after the operator's answer to the force question.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, NextOpenStepTest,
    ::testing::Values(
        OpenCase{"Opened", OpenResult::Opened, OpenAttempt::Plain, {}, OpenStep::Opened, true},
        OpenCase{
            "ForcedOpened", OpenResult::Opened, OpenAttempt::Forced, {}, OpenStep::Opened, true},
        OpenCase{"AlreadyOpen",
                 OpenResult::AlreadyOpen,
                 OpenAttempt::Plain,
                 {},
                 OpenStep::TellAlreadyOpen,
                 false},
        OpenCase{"LineRefusedSaysNothing",
                 OpenResult::LineRefused,
                 OpenAttempt::Plain,
                 {},
                 OpenStep::NotOpened,
                 true},
        OpenCase{"ForcedLineRefused",
                 OpenResult::LineRefused,
                 OpenAttempt::Forced,
                 {},
                 OpenStep::NotOpened,
                 true},
        OpenCase{"QueuesRefusedEnds",
                 OpenResult::QueuesRefused,
                 OpenAttempt::Plain,
                 {},
                 OpenStep::TellInitFailedAndEnd,
                 true},
        OpenCase{"ForcedQueuesRefusedEnds",
                 OpenResult::QueuesRefused,
                 OpenAttempt::Forced,
                 {},
                 OpenStep::TellInitFailedAndEnd,
                 true},
        OpenCase{"MissingAsks",
                 OpenResult::DeviceMissing,
                 OpenAttempt::Plain,
                 {},
                 OpenStep::AskToForce,
                 false},
        OpenCase{"MissingYesForces", OpenResult::DeviceMissing, OpenAttempt::Plain, Answer::Yes,
                 OpenStep::ForceOpen, false},
        OpenCase{"MissingNoShowsTheDialog", OpenResult::DeviceMissing, OpenAttempt::Plain,
                 Answer::No, OpenStep::ShowDialogAndRetry, false},
        OpenCase{"ForcedMissingEnds",
                 OpenResult::DeviceMissing,
                 OpenAttempt::Forced,
                 {},
                 OpenStep::TellInitFailedAndEnd,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the send table: whether the write worked, the answer to the device check and the step
// that follows.
struct SendCase {
    const char* name;
    bool written;
    std::optional<Answer> answer;
    SendStep step;
};

class NextSendStepTest : public ::testing::TestWithParam<SendCase> {};

// For a failed write the function is asked twice: without an answer it gives AskDeviceCheck, and
// with Retry, for example, it gives WriteAgain.
TEST_P(NextSendStepTest, TheStepAfterAWriteAndTheAnswer) {
    const SendCase& c = GetParam();
    EXPECT_EQ(NextSendStep(c.written, c.answer), c.step);
}

// Each of the three answers has its own row after a failed write. A successful write is listed
// without an answer, since nothing was asked.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, NextSendStepTest,
    ::testing::Values(SendCase{"Written", true, {}, SendStep::Sent},
                      SendCase{"FailedAsks", false, {}, SendStep::AskDeviceCheck},
                      SendCase{"AbortEnds", false, Answer::Abort, SendStep::CloseAndEnd},
                      SendCase{"RetryWritesAgain", false, Answer::Retry, SendStep::WriteAgain},
                      SendCase{"IgnoreInhibits", false, Answer::Ignore, SendStep::Inhibit}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace h8::session
