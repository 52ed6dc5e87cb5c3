// Offers from the technician and the customer's answer to them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "app/services/file_transfers/partial_download_name.h"
#include "incoming_fixture.h"

using ::testing::ElementsAre;

namespace tolmira::testing {
namespace {

const std::string kDigest = std::string(64, 'e');

using IncomingOfferTest = IncomingTransferFixture;

TEST_F(IncomingOfferTest, MalformedOffersAreProtocolViolations) {
  auto offerWith = [](const char* key, protocol::Json value) {
    protocol::Json payload = offerPayload(kIdA, "a.txt", 10, kDigest);
    if (value.is_discarded()) {
      payload.erase(key);
    } else {
      payload[key] = std::move(value);
    }
    return payload;
  };
  const protocol::Json missing(protocol::Json::value_t::discarded);
  const protocol::Json invalid[] = {
      offerWith("id", missing),
      offerWith("id", std::string(31, 'A')),
      offerWith("id", std::string(31, 'A') + "+"),
      offerWith("id", 7),
      offerWith("name", missing),
      offerWith("name", ""),
      offerWith("name", "."),
      offerWith("name", ".."),
      offerWith("name", "../x"),
      offerWith("name", "a\\b"),
      offerWith("name", "a\tb"),
      offerWith("name", std::string(241, 'n')),
      offerWith("size", missing),
      offerWith("size", 0),
      offerWith("size", 1073741825),
      offerWith("size", 10.0),
      offerWith("size", "10"),
      offerWith("size", std::numeric_limits<std::uint64_t>::max()),
      offerWith("sha256", missing),
      offerWith("sha256", std::string(64, 'E')),
      offerWith("sha256", std::string(63, 'e')),
      protocol::Json::array(),
  };
  for (const auto& payload : invalid) {
    try {
      transfers->handleOffer(payload);
      ADD_FAILURE() << "accepted " << payload.dump();
    } catch (const protocol::ProtocolException& error) {
      EXPECT_EQ(error.message(), "invalid incoming file offer") << payload.dump();
    }
  }
  EXPECT_TRUE(link.events.empty());

  for (const auto& payload : {offerWith("name", " leading blank"), offerWith("name", std::string(240, 'n')),
                              offerWith("size", 1073741824), offerWith("size", 1)}) {
    EXPECT_NO_THROW(transfers->handleOffer(payload)) << payload.dump();
  }
}

TEST_F(IncomingOfferTest, OfferIsAnnouncedWithItsDetails) {
  transfers->handleOffer(offerPayload(kIdA, " plan.pdf", 1234, kDigest));
  ASSERT_EQ(link.events.size(), 1u);
  const RelayEvent announced = relay_event::FileOffer{.id = kIdA,
                                                      .name = " plan.pdf",
                                                      .size = 1234,
                                                      .sha256 = kDigest,
                                                      .text = "Your technician wants to send  plan.pdf."};
  EXPECT_EQ(link.events[0], announced);
}

// Names the protocol allows are received, but what would mislead on screen
// or act in the file system is neutralised where the name is shown, offered
// to the save dialog or put in a progress bar's format.
TEST_F(IncomingOfferTest, NamesAreShownAndSuggestedSafely) {
  struct Case {
    std::string offered;
    std::string shown;
    std::string suggested;
    std::string progress;
  } cases[] = {
      {"report.pdf", "report.pdf", "report.pdf", "report.pdf"},
      {" plan \u00e9t\u00e9.pdf", " plan \u00e9t\u00e9.pdf", " plan \u00e9t\u00e9.pdf", " plan \u00e9t\u00e9.pdf"},
      {"a\x7f.txt", "a_.txt", "a_.txt", "a_.txt"},
      {"x\u0085y\u009f.txt", "x_y_.txt", "x_y_.txt", "x_y_.txt"},
      {"invoice\u202efdp.exe", "invoice_fdp.exe", "invoice_fdp.exe", "invoice_fdp.exe"},
      {"\u2067a\u2069\u200f.txt", "_a__.txt", "_a__.txt", "_a__.txt"},
      {".bashrc", ".bashrc", "_bashrc", ".bashrc"},
      {"-rf", "-rf", "_rf", "-rf"},
      {"50%p done.txt", "50%p done.txt", "50%p done.txt", "50\uff05p done.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    transfers = std::make_unique<FileTransfers>(link);
    link.events.clear();
    link.progress.clear();
    ASSERT_NO_THROW(transfers->handleOffer(offerPayload(kIdA, c.offered, 10, kDigest)));
    ASSERT_EQ(link.events.size(), 1u);
    const auto* offer = std::get_if<relay_event::FileOffer>(&link.events[0]);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->text, "Your technician wants to send " + c.shown + ".");
    EXPECT_EQ(offer->name, c.suggested);
    ASSERT_EQ(outcome(transfers->acceptFile(kIdA, path("received.bin"))), "");
    EXPECT_EQ(link.fileTexts().back(), "Receiving " + c.shown + "\u2026");
    ASSERT_FALSE(link.progress.empty());
    EXPECT_EQ(link.progress.back().name, c.progress);
  }
}

TEST_F(IncomingOfferTest, AcceptingSendsTheAnswerAndPreparesAnEmptyTemporaryFile) {
  const std::string destination = path("plan.pdf");
  transfers->handleOffer(offerPayload(kIdA, "first.pdf", 10, kDigest));
  transfers->handleOffer(offerPayload(kIdA, "plan.pdf", 20, kDigest));  // replaces the first
  ASSERT_EQ(outcome(transfers->acceptFile(kIdA, destination)), "");

  ASSERT_THAT(link.controlTypes(), ElementsAre("file.accept"));
  EXPECT_EQ(link.lastControl().payload, protocol::Json({{"id", kIdA}}));
  EXPECT_EQ(link.fileTexts().back(), "Receiving plan.pdf\u2026");
  const auto partial = leftoverDownloads(dir.path().toStdString());
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_TRUE(isPartialDownloadName(std::filesystem::path(partial[0]).filename().string())) << partial[0];
  EXPECT_EQ(std::filesystem::file_size(partial[0]), 0u);

  EXPECT_EQ(outcome(transfers->acceptFile(kIdA, path("again.pdf"))),
            "ProtocolException: file offer is no longer available");
  EXPECT_EQ(outcome(transfers->acceptFile(kIdB, path("never.pdf"))),
            "ProtocolException: file offer is no longer available");
  EXPECT_EQ(leftoverDownloads(dir.path().toStdString()), partial);
}

TEST_F(IncomingOfferTest, DestinationInUseIgnoringCaseIsRefused) {
  transfers->handleOffer(offerPayload(kIdA, "a.txt", 10, kDigest));
  transfers->handleOffer(offerPayload(kIdB, "b.txt", 10, kDigest));
  ASSERT_EQ(outcome(transfers->acceptFile(kIdA, path("Report.TXT"))), "");
  EXPECT_EQ(outcome(transfers->acceptFile(kIdB, path("report.txt"))),
            "ProtocolException: another file is already using that destination");
  EXPECT_EQ(leftoverDownloads(dir.path().toStdString()).size(), 1u);
  // The offer is still there for another destination.
  EXPECT_EQ(outcome(transfers->acceptFile(kIdB, path("other.txt"))), "");
}

TEST_F(IncomingOfferTest, AcceptanceThatCannotBeSentOrCreatedLeavesNothingBehind) {
  transfers->handleOffer(offerPayload(kIdA, "a.txt", 10, kDigest));

  link.open = false;
  EXPECT_EQ(outcome(transfers->acceptFile(kIdA, path("a.txt"))), "Bad state: relay is not connected");
  EXPECT_TRUE(leftoverDownloads(dir.path().toStdString()).empty());

  link.open = true;
  const std::string failure = outcome(transfers->acceptFile(kIdA, path("no-such-dir/a.txt")));
  EXPECT_THAT(failure, ::testing::HasSubstr("No such file or directory"));
  EXPECT_TRUE(link.controls.empty());

  // The offer survived both failures.
  EXPECT_EQ(outcome(transfers->acceptFile(kIdA, path("a.txt"))), "");
}

TEST_F(IncomingOfferTest, RejectingAnswersOnlyForAnOfferThatIsThere) {
  transfers->handleOffer(offerPayload(kIdA, "a.txt", 10, kDigest));
  link.events.clear();
  EXPECT_EQ(outcome(transfers->rejectFile(kIdB)), "");
  EXPECT_EQ(outcome(transfers->rejectFile(kIdA)), "");
  EXPECT_EQ(outcome(transfers->rejectFile(kIdA)), "");

  ASSERT_THAT(link.controlTypes(), ElementsAre("file.reject"));
  EXPECT_EQ(link.lastControl().payload, protocol::Json({{"id", kIdA}}));
  EXPECT_TRUE(link.events.empty());
  EXPECT_EQ(outcome(transfers->acceptFile(kIdA, path("a.txt"))),
            "ProtocolException: file offer is no longer available");
}

TEST_F(IncomingOfferTest, ClearingOffersForgetsUnansweredOnes) {
  transfers->handleOffer(offerPayload(kIdA, "a.txt", 10, kDigest));
  transfers->clearIncomingOffers();
  EXPECT_EQ(outcome(transfers->acceptFile(kIdA, path("a.txt"))),
            "ProtocolException: file offer is no longer available");
}

}  // namespace
}  // namespace tolmira::testing
