/*
 * Drives the select's model without any visible control, through the calls a popup makes: a source
 * or a populator is set, popupOpened comes first, searchTextChanged follows for each query, and
 * the listed rows, status text and signals are read back. A local source is filtered within the
 * call. With a populator, each search that is started adds an entry to the fake's Calls, which the
 * test settles by hand with Resolve or Fail, so answers can arrive late, out of order or after the
 * select is gone. Indices into Calls count the search made on opening, unless a minimum prefix
 * length holds it back.
 */
#include "SearchSelectTestSupport.h"

#include "Norv/Vorerev/App/Controls/SearchSelectItems.h"
#include "Norv/Vorerev/App/Controls/SearchSelectModel.h"
#include "Norv/Vorerev/App/Controls/SearchSelectOption.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>
#include <semaphore>
#include <thread>

namespace Norv::Vorerev::App::Controls {
namespace {

using Norv::Testing::SearchSelect::FakePopulator;
using Norv::Testing::SearchSelect::ServerItem;
using Norv::Testing::SearchSelect::ServerRecord;

// Reads the rows listed at this moment, in order, so one comparison checks the filter, the order
// and the number of rows together.
QStringList Titles(const SearchSelectModel& model) {
    QStringList titles;
    for (int i = 0; i < model.Options()->Count(); ++i) {
        titles.append(model.OptionAt(i)->Title());
    }
    return titles;
}

QVariantList Strings(const QStringList& values) {
    QVariantList items;
    for (const QString& value : values) {
        items.append(value);
    }
    return items;
}

// Each query runs on a fresh model, so no case depends on the one before. The blanks around " jp "
// are cut before matching, which leaves USDJPY; a query of blanks alone becomes empty and lists
// everything.
TEST(SearchSelectModelTests, LocalFilteringIsATrimmedCaseInsensitiveSubstringMatchInSourceOrder) {
    struct Case {
        QString Query;
        QStringList Expected;
    };
    const Case cases[] = {
        {"usd", {"EURUSD", "GBPUSD", "USDJPY"}},
        {" jp ", {"USDJPY"}},
        {"", {"EURUSD", "GBPUSD", "USDJPY"}},
        {"   ", {"EURUSD", "GBPUSD", "USDJPY"}},
        {"xyz", {}},
    };
    for (const Case& c : cases) {
        SearchSelectModel model;
        // A null entry gets no row.
        model.SetItemsSource({QString("EURUSD"), QVariant(), QString("GBPUSD"), QString("USDJPY")});
        model.popupOpened();
        model.searchTextChanged(c.Query);
        EXPECT_EQ(Titles(model), c.Expected) << c.Query.toStdString();
        EXPECT_EQ(model.HasOptions(), !c.Expected.isEmpty());
        EXPECT_EQ(model.IsStatusVisible(), c.Expected.isEmpty());
        // The text is the same whether or not rows are listed; IsStatusVisible alone decides if it
        // shows. Code that reads StatusText to learn whether the list is empty would be misled.
        EXPECT_EQ(model.StatusText(), "No results found.");
    }
}

TEST(SearchSelectModelTests, ANewSourceIsFilteredByTheQueryInForce) {
    SearchSelectModel model;
    model.SetItemsSource(Strings({"EURUSD", "USDJPY"}));
    model.popupOpened();
    model.searchTextChanged("jpy");
    // No new searchTextChanged follows: the model itself applies "jpy" to the new source, which
    // keeps AUDJPY and GBPJPY and drops EURGBP.
    model.SetItemsSource(Strings({"AUDJPY", "EURGBP", "GBPJPY"}));
    EXPECT_EQ(Titles(model), QStringList({"AUDJPY", "GBPJPY"}));
    // A populator, once set, owns the list.
    FakePopulator fake;
    model.SetAsyncPopulator(fake.Populator());
    // NZDJPY would pass the query "jpy", so its absence shows that the source is ignored and not
    // merely filtered. The rows from before the populator stay listed, as no search has been
    // started since.
    model.SetItemsSource(Strings({"NZDJPY"}));
    EXPECT_EQ(Titles(model), QStringList({"AUDJPY", "GBPJPY"}));
}

TEST(SearchSelectModelTests, ItemsGiveTheirOwnTextsAndAreFoundThroughTheirSearchText) {
    // Done before a record goes into the model, so that a record held by value can supply its
    // title, subtitle and search text. The int 7 below has no such registration and is listed by
    // its plain text.
    SearchSelectItems::Register<ServerRecord>();
    ServerItem demo("Demo-Server01", "Northwind Markets", "Demo-Server01 Northwind 10.20.30.41:443");
    ServerItem live("Live-Server02", "  ", "Live-Server02 Northwind 10.20.30.99:443");
    const ServerRecord record{"Edge-Server03", "Edge Capital", "edge.example.net:443"};
    SearchSelectModel model;
    model.SetItemsSource({QVariant::fromValue(&demo), QVariant::fromValue(&live), QVariant::fromValue(record),
        QVariant::fromValue(7)});
    model.popupOpened();
    ASSERT_EQ(Titles(model), QStringList({"Demo-Server01", "Live-Server02", "Edge-Server03", "7"}));
    EXPECT_TRUE(model.OptionAt(0)->HasSubtitle());
    EXPECT_EQ(model.OptionAt(0)->Subtitle(), "Northwind Markets");
    EXPECT_FALSE(model.OptionAt(1)->HasSubtitle()); // blanks only
    EXPECT_EQ(model.OptionAt(2)->Subtitle(), "Edge Capital");
    EXPECT_FALSE(model.OptionAt(3)->HasSubtitle()); // a plain value has none
    EXPECT_TRUE(model.OptionAt(3)->Subtitle().isNull());

    // The rows show no address, yet typing part of one finds the item.
    model.searchTextChanged("30.41");
    // "30.41" occurs in the search text of the first item only and in none of the titles or
    // subtitles, so the match can only come from the search text. The next query shows that case
    // is ignored there too.
    EXPECT_EQ(Titles(model), QStringList({"Demo-Server01"}));
    model.searchTextChanged("EXAMPLE.net");
    EXPECT_EQ(Titles(model), QStringList({"Edge-Server03"}));
}

// The test holds on to the USDJPY row's pointer across two refills to prove that the same row
// object comes back. The ServerItem row is checked by its title instead: it must show the text the
// item has at the refill, not the one it had when first listed.
TEST(SearchSelectModelTests, RefillsListAValuesRowAgainAndMakeAnObjectsRowAfresh) {
    ServerItem item("Alpha", "", "Alpha");
    SearchSelectModel model;
    model.SetItemsSource({QString("EURUSD"), QString("USDJPY"), QVariant::fromValue(&item)});
    model.popupOpened();
    QObject* const usdjpy = model.OptionAt(1);
    model.searchTextChanged("jpy");
    ASSERT_EQ(Titles(model), QStringList({"USDJPY"}));
    EXPECT_EQ(model.OptionAt(0), usdjpy);

    // Selected while its row was not listed: the row says so once listed again.
    model.SetSelectedItem(QString("EURUSD"));
    // Changed while the item's row is filtered out by "jpy". Reusing the row with its old texts
    // would list "Alpha" after the query is emptied; making it afresh gives "Beta".
    item.SetTitle("Beta");
    model.searchTextChanged("");
    EXPECT_EQ(Titles(model), QStringList({"EURUSD", "USDJPY", "Beta"}));
    EXPECT_TRUE(model.OptionAt(0)->IsSelected());
    EXPECT_FALSE(model.OptionAt(1)->IsSelected());
    EXPECT_EQ(model.OptionAt(1), usdjpy);
}

// Covers both kinds of row a source can leave behind: EURUSD's, which "jpy" has filtered out but
// which is kept for a later refill, and USDJPY's, which is still listed. Freeing only the listed
// rows would leak the first kind.
TEST(SearchSelectModelTests, TheRowsOfAReplacedSourceAreFreedOnceTheLoopRuns) {
    SearchSelectModel model;
    model.SetItemsSource(Strings({"EURUSD", "USDJPY"}));
    model.popupOpened();
    const QPointer<QObject> unlisted = model.OptionAt(0);
    model.searchTextChanged("jpy");
    const QPointer<QObject> listed = model.OptionAt(0);
    model.SetItemsSource(Strings({"AUDJPY", "GBPJPY"}));
    EXPECT_EQ(Titles(model), QStringList({"AUDJPY", "GBPJPY"}));
    // No event loop runs in this test, so the deferred deletions are asked for explicitly. Each
    // QPointer turns null when its object is destroyed, which makes it usable here where a raw
    // pointer would dangle.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(unlisted.isNull());
    EXPECT_TRUE(listed.isNull());
    // Read again after the deletions, to show that the new rows were not among those freed.
    EXPECT_EQ(Titles(model), QStringList({"AUDJPY", "GBPJPY"}));
}

// Objects are compared by address: the twin has the same three texts as the first item, yet only
// the twin's row is marked. Records are values, so a separate copy with equal fields marks the
// row.
TEST(SearchSelectModelTests, TheSelectedRowMatchesByIdentityOrByTheRecordsEquality) {
    SearchSelectItems::Register<ServerRecord>();
    ServerItem first("Alpha", "", "Alpha");
    ServerItem twin("Alpha", "", "Alpha"); // same texts, another object
    const ServerRecord record{"Edge-Server03", "Edge Capital", "edge.example.net"};
    SearchSelectModel model;
    model.SetItemsSource({QVariant::fromValue(&first), QVariant::fromValue(&twin), QVariant::fromValue(record)});
    model.popupOpened();

    model.SetSelectedItem(QVariant::fromValue(&twin));
    EXPECT_FALSE(model.OptionAt(0)->IsSelected());
    EXPECT_TRUE(model.OptionAt(1)->IsSelected());
    EXPECT_FALSE(model.OptionAt(2)->IsSelected());

    // A fresh copy of the record, as a new search result would hold.
    model.SetSelectedItem(QVariant::fromValue(ServerRecord{"Edge-Server03", "Edge Capital", "edge.example.net"}));
    EXPECT_FALSE(model.OptionAt(1)->IsSelected());
    EXPECT_TRUE(model.OptionAt(2)->IsSelected());
    EXPECT_EQ(model.TriggerText(), "Edge-Server03");
    // Only the second field differs, and that is enough to unmark the row: equality covers the
    // whole record, not just the title shown.
    model.SetSelectedItem(QVariant::fromValue(ServerRecord{"Edge-Server03", "Other", "edge.example.net"}));
    EXPECT_FALSE(model.OptionAt(2)->IsSelected());
}

// With a minimum of 3, opening the popup starts no search either, since the empty query is too
// short. That is why "abc" is entry 0 in Calls here, where other tests count the opening's search
// first.
TEST(SearchSelectModelTests, BelowTheMinimumPrefixNothingIsCalled) {
    FakePopulator fake;
    SearchSelectModel model;
    model.SetAsyncPopulator(fake.Populator());
    model.SetMinimumPrefixLength(3);
    model.popupOpened();
    EXPECT_EQ(model.StatusText(), "Type to search.");
    EXPECT_TRUE(model.IsStatusVisible());
    model.searchTextChanged("a");
    model.searchTextChanged("ab");
    EXPECT_TRUE(fake.Calls.empty());
    EXPECT_EQ(model.StatusText(), "Type to search.");

    model.searchTextChanged("abc");
    ASSERT_EQ(fake.Calls.size(), 1u);
    EXPECT_EQ(fake.Call(0).Query, "abc");
    EXPECT_EQ(model.StatusText(), "Loading...");
    EXPECT_TRUE(model.IsLoading());
    EXPECT_TRUE(model.IsStatusVisible());

    // On the select's own thread the result is handled within Resolve, so the rows and the flags
    // can be checked on the next line without running an event loop.
    fake.Call(0).Resolve(Strings({"abcd"}));
    EXPECT_EQ(Titles(model), QStringList({"abcd"}));
    EXPECT_FALSE(model.IsLoading());
    EXPECT_FALSE(model.IsStatusVisible());
}

TEST(SearchSelectModelTests, OnlyTheNewestSearchFillsTheListWhateverOrderResultsArriveIn) {
    FakePopulator fake;
    SearchSelectModel model;
    model.SetAsyncPopulator(fake.Populator());
    model.popupOpened(); // the opening's own search with the empty query
    model.searchTextChanged("a");
    model.searchTextChanged("ab");
    model.searchTextChanged("abc");
    ASSERT_EQ(fake.Calls.size(), 4u);
    EXPECT_EQ(fake.Call(1).Query, "a");
    EXPECT_EQ(fake.Call(2).Query, "ab");
    EXPECT_EQ(fake.Call(3).Query, "abc");
    // Starting a search asks the previous one to stop, so of the four only the last token is
    // untouched. A stop is just a request: a populator may still answer, and such answers must be
    // dropped.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(fake.Call(i).Token.stop_requested()) << i;
    }
    EXPECT_FALSE(fake.Call(3).Token.stop_requested());

    // "ab" was superseded by "abc", so its rows must not appear, and its end must not end the
    // loading state, which now belongs to the newer search.
    fake.Call(2).Resolve(Strings({"ab-late"})); // the superseded one answers first
    EXPECT_TRUE(Titles(model).isEmpty());
    EXPECT_TRUE(model.IsLoading());
    EXPECT_EQ(model.StatusText(), "Loading...");

    fake.Call(3).Resolve(Strings({"abc1", "abc2"}));
    EXPECT_EQ(Titles(model), QStringList({"abc1", "abc2"}));
    EXPECT_FALSE(model.IsLoading());

    // A new search empties the list; the rows it drops are freed once the loop runs.
    const QPointer<QObject> dropped = model.OptionAt(0);
    model.searchTextChanged("abcd");
    EXPECT_TRUE(Titles(model).isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropped.isNull());
    // The query is "abc" again, but this is a new search, entry 5, after "abcd" as entry 4. Late
    // answers are told apart by the search they belong to, not by comparing query texts.
    model.searchTextChanged("abc");
    fake.Calls.back()->Resolve(Strings({"abc1", "abc2"}));

    // The list is already filled and no search is running, and still the answers of entries 1 and
    // 4 and the cancelled end of entry 0 must leave it as it is.
    fake.Call(1).Resolve(Strings({"a-later-still"}));
    fake.Call(4).Resolve(Strings({"abcd-late"}));
    fake.Call(0).EndIfStopped();
    EXPECT_EQ(Titles(model), QStringList({"abc1", "abc2"}));
    EXPECT_FALSE(model.IsStatusVisible());
}

TEST(SearchSelectModelTests, ASupersededFailureLeavesTheNewerSearchAlone) {
    FakePopulator fake;
    SearchSelectModel model;
    model.SetAsyncPopulator(fake.Populator());
    // Holds back the search for the empty query on opening, so that "e" and "eu" are entries 0 and
    // 1.
    model.SetMinimumPrefixLength(1);
    model.popupOpened();
    model.searchTextChanged("e");
    model.searchTextChanged("eu");
    ASSERT_EQ(fake.Calls.size(), 2u);

    // Failing while the newer one still runs: still loading.
    fake.Call(0).Fail(std::runtime_error("directory down"));
    EXPECT_TRUE(model.IsLoading());
    EXPECT_EQ(model.StatusText(), "Loading...");

    fake.Call(1).Resolve(Strings({"EURUSD"}));
    model.searchTextChanged("eur");
    fake.Call(2).Resolve(Strings({"EURUSD", "EURGBP"}));
    model.searchTextChanged("euro"); // running
    fake.Call(3).EndIfStopped();     // not stopped: nothing
    model.searchTextChanged("eur");
    // Entry 3 was superseded one line earlier, so its failure must neither clear the loading state
    // nor empty the list that entry 4 is about to fill.
    fake.Call(3).Fail(std::runtime_error("late failure"));
    EXPECT_TRUE(model.IsLoading());
    fake.Call(4).Resolve(Strings({"EURUSD"}));
    EXPECT_EQ(Titles(model), QStringList({"EURUSD"}));
    EXPECT_FALSE(model.IsStatusVisible());
}

// The shortened query starts no new search to take over from the old one, so the model itself has
// to stop the running search, end the loading state and change the text. The late answer must then
// not replace the prompt with rows.
TEST(SearchSelectModelTests, CuttingTheQueryBelowTheMinimumWhileSearchingShowsThePromptAtOnce) {
    FakePopulator fake;
    SearchSelectModel model;
    model.SetAsyncPopulator(fake.Populator());
    model.SetMinimumPrefixLength(2);
    model.popupOpened();
    model.searchTextChanged("ab");
    ASSERT_EQ(fake.Calls.size(), 1u);
    EXPECT_EQ(model.StatusText(), "Loading...");

    model.searchTextChanged("a");
    EXPECT_TRUE(fake.Call(0).Token.stop_requested());
    EXPECT_FALSE(model.IsLoading());
    EXPECT_EQ(model.StatusText(), "Type to search.");
    EXPECT_TRUE(model.IsStatusVisible());

    fake.Call(0).Resolve(Strings({"abc"}));
    EXPECT_TRUE(Titles(model).isEmpty());
    EXPECT_EQ(model.StatusText(), "Type to search.");
}

TEST(SearchSelectModelTests, AFailingPopulatorEmptiesTheList) {
    for (const bool throwsAtOnce : {true, false}) {
        FakePopulator fake;
        SearchSelectModel model;
        bool failNext = false;
        // This lambda is not a coroutine, so its throw leaves the call itself before any task
        // exists. The other path hands back a task that fails while it is awaited. The model has
        // to catch both, or one of them would escape from searchTextChanged or leave the loading
        // state on.
        model.SetAsyncPopulator(SearchPopulator([&](QString query, std::stop_token token) -> QCoro::Task<QVariantList> {
            if (failNext && throwsAtOnce) {
                throw std::runtime_error("cannot search");
            }
            return fake.Populator()(std::move(query), std::move(token));
        }));
        model.popupOpened();
        fake.Calls.back()->Resolve(Strings({"one", "two"}));
        ASSERT_EQ(Titles(model).size(), 2);

        failNext = true;
        model.searchTextChanged("o");
        // When the call throws at once, the fake is never reached and records no entry; the last
        // one in Calls is still the finished search from the opening, so there is nothing to fail
        // here.
        if (!throwsAtOnce) {
            fake.Calls.back()->Fail(std::logic_error("broken result"));
        }
        EXPECT_TRUE(Titles(model).isEmpty()) << throwsAtOnce;
        EXPECT_FALSE(model.IsLoading());
        EXPECT_EQ(model.StatusText(), "No results found.");
        EXPECT_TRUE(model.IsStatusVisible());
    }
}

// Entry 0 is the opening's search and entry 1 the one for "eu", which is still running when the
// popup closes or the control is detached. Either way its token is stopped and its late answer
// lists nothing; the two differ in the loading flag.
TEST(SearchSelectModelTests, ClosingOrDetachingCancelsTheRunningSearch) {
    for (const bool close : {true, false}) {
        FakePopulator fake;
        SearchSelectModel model;
        model.SetAsyncPopulator(fake.Populator());
        model.popupOpened();
        model.searchTextChanged("eu");
        ASSERT_EQ(fake.Calls.size(), 2u);
        if (close) {
            model.popupClosed();
            EXPECT_FALSE(model.IsLoading());
            EXPECT_EQ(model.StatusText(), "No results found.");
        } else {
            model.detached();
            // The flag is left to the next opening or closing.
            EXPECT_TRUE(model.IsLoading());
        }
        EXPECT_TRUE(fake.Call(1).Token.stop_requested());
        fake.Call(1).Resolve(Strings({"EURUSD"}));
        EXPECT_TRUE(Titles(model).isEmpty());
    }
}

TEST(SearchSelectModelTests, ASelectDestroyedDuringASearchIgnoresTheLateResult) {
    // Declared outside the inner block so that the recorded call outlives the model. Resolving it
    // afterwards resumes work that began for a destroyed select, which must not touch it; reaching
    // the end of the test is the check.
    FakePopulator fake;
    {
        SearchSelectModel model;
        model.SetAsyncPopulator(fake.Populator());
        model.popupOpened();
    }
    ASSERT_EQ(fake.Calls.size(), 1u);
    EXPECT_TRUE(fake.Call(0).Token.stop_requested());
    fake.Call(0).Resolve(Strings({"late"}));
}

// A search that finishes on another thread, as a directory read on a worker would. The
// worker waits at a gate until the select is awaiting the search.
struct Worker {
    // Must be joined before the Worker is destroyed: destroying a std::thread that is still
    // joinable ends the program.
    std::thread Thread;
    std::binary_semaphore Gate{0};
};

// The worker is taken as a shared pointer by value, so the coroutine's frame keeps it alive while
// the raw pointer in the awaiter is in use.
QCoro::Task<QVariantList> FinishOnWorker(QVariantList result, std::shared_ptr<Worker> worker) {
    struct ResumeOnWorker {
        Worker* Target;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            // Copied to a local because the awaiter lives in the coroutine's frame, and the frame
            // may be gone once the handle is resumed. The thread therefore captures this pointer
            // and not the awaiter's this.
            Worker* target = Target;
            target->Thread = std::thread([target, handle] {
                // Without the gate the thread could resume the coroutine before its own handle is
                // stored in Thread, and before the caller has begun to await the task.
                target->Gate.acquire();
                handle.resume();
            });
        }
        void await_resume() const noexcept {}
    };
    co_await ResumeOnWorker{worker.get()};
    co_return result;
}

TEST(SearchSelectModelTests, AResultFromAnotherThreadIsHandledOnTheSelectsThread) {
    auto worker = std::make_shared<Worker>();
    // Before the model: its destructor empties the list, which the slot below still sees.
    QThread* handledOn = nullptr;
    SearchSelectModel model;
    model.SetAsyncPopulator(SearchPopulator([worker](QString, std::stop_token) {
        return FinishOnWorker(Strings({"GBPUSD"}), worker);
    }));
    QObject::connect(model.Options(), &RowListModel::CountChanged, &model, [&] { handledOn = QThread::currentThread(); });
    // Starts the search, which suspends at once and leaves its thread waiting at the gate. By the
    // time this returns the select is awaiting the task, so the gate may be opened.
    model.popupOpened();
    // The worker hands the outcome over and ends; the select takes it from its event queue.
    worker->Gate.release();
    worker->Thread.join();
    // The worker has ended, so its result has been delivered, yet the list is still empty: the
    // rows are filled in only when the select's own thread processes its events.
    EXPECT_TRUE(Titles(model).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(Titles(model), QStringList({"GBPUSD"}));
    EXPECT_EQ(handledOn, model.thread());
    EXPECT_FALSE(model.IsLoading());
}

TEST(SearchSelectModelTests, TypingAQueryThatNoLongerNamesTheSelectionClearsIt) {
    SearchSelectModel model;
    model.SetItemsSource(Strings({"Demo-Server01", "Live-Server02"}));
    model.SetClearSelectionOnSearchTextChanged(true);
    model.SetSelectedItem(QString("Demo-Server01"));
    QSignalSpy commits(&model, &SearchSelectModel::selectionCommitted);
    QSignalSpy writes(&model, &SearchSelectModel::selectionWritten);
    model.popupOpened();

    // Compared without regard to case or outer blanks, this still names the selection, and an
    // empty query does not clear it either. "D" does, although the title begins with it: the whole
    // title has to match.
    model.searchTextChanged("demo-server01 ");
    EXPECT_EQ(model.SelectedItem(), QVariant(QString("Demo-Server01")));
    model.searchTextChanged("");
    EXPECT_EQ(model.SelectedItem(), QVariant(QString("Demo-Server01")));
    EXPECT_EQ(writes.count(), 0);
    model.searchTextChanged("D");
    EXPECT_TRUE(model.SelectedItem().isNull());
    EXPECT_EQ(writes.count(), 1); // the host hears of the clearing
    EXPECT_TRUE(model.IsPlaceholder());
    EXPECT_EQ(model.TriggerText(), "Select");
    // Going back to the empty query does not restore what was cleared. The clearing counts as a
    // write to the host but not as a commit, which is kept for a choice of a row.
    model.searchTextChanged("");
    EXPECT_TRUE(model.SelectedItem().isNull());
    EXPECT_EQ(commits.count(), 0);

    // Off, a diverging query keeps the selection.
    model.SetClearSelectionOnSearchTextChanged(false);
    model.SetSelectedItem(QString("Live-Server02"));
    model.searchTextChanged("xyz");
    EXPECT_EQ(model.SelectedItem(), QVariant(QString("Live-Server02")));
}

// Three signals are counted apart: a commit for a choice by the user, a request to close, and a
// write for a value the host has to take over. A selection set by the host raises neither a commit
// nor a write, which keeps the value from echoing back.
TEST(SearchSelectModelTests, CommitsComeOnlyFromTheUserAndAlwaysClose) {
    SearchSelectModel model;
    model.SetItemsSource(Strings({"EURUSD", "GBPUSD", "USDJPY"}));
    QSignalSpy commits(&model, &SearchSelectModel::selectionCommitted);
    QSignalSpy closes(&model, &SearchSelectModel::closeRequested);
    QSignalSpy writes(&model, &SearchSelectModel::selectionWritten);
    model.popupOpened();

    // From the host: texts and check marks follow, no commit, nothing written back.
    model.SetSelectedItem(QString("GBPUSD"));
    EXPECT_EQ(model.TriggerText(), "GBPUSD");
    EXPECT_FALSE(model.IsPlaceholder());
    EXPECT_TRUE(model.OptionAt(1)->IsSelected());
    EXPECT_EQ(commits.count(), 0);
    EXPECT_EQ(writes.count(), 0);

    // Enter takes the first row even with another selected.
    EXPECT_TRUE(model.commitFirst());
    EXPECT_EQ(model.SelectedItem(), QVariant(QString("EURUSD")));
    EXPECT_TRUE(model.OptionAt(0)->IsSelected());
    EXPECT_FALSE(model.OptionAt(1)->IsSelected());
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(writes.count(), 1);

    // The same item again still counts as a commit.
    model.commitRow(0);
    EXPECT_EQ(commits.count(), 2);
    EXPECT_EQ(closes.count(), 2);
    // Only three rows are listed, so row 7 does not exist; the call is ignored and the commit
    // count stays at 2.
    model.commitRow(7);
    EXPECT_EQ(commits.count(), 2);

    model.searchTextChanged("xyz");
    // With no row listed there is nothing to take: the false return tells the caller so, and the
    // selection stays as it was.
    EXPECT_FALSE(model.commitFirst());
    EXPECT_EQ(commits.count(), 2);
    EXPECT_EQ(model.SelectedItem(), QVariant(QString("EURUSD")));

    model.SetPlaceholderText("Pick a symbol");
    model.SetSelectedItem(QVariant());
    EXPECT_EQ(model.TriggerText(), "Pick a symbol");
}

TEST(SearchSelectModelTests, TheWidthRuleGivesItsWorkedValues) {
    struct Case {
        double PopupWidth;
        bool Match;
        double Laid;
        double Effective, OptionMin, TextMin;
    };
    // At 280 the option gets 10 less, 270, and its text 26 less, 254. At 120 the same sums would
    // give 110 and 94, but the values are 120 and 96, so narrow popups have lower limits. Matching
    // takes the larger of the two widths: 280 against 340 gives 340, against 200 stays 280. A
    // width of 0 with nothing to match gives 280, while -5 against 100 gives the minimum of 120.
    const Case cases[] = {
        {280, false, 0, 280, 270, 254},
        {280, false, 500, 280, 270, 254},
        {90, false, 0, 120, 120, 96},
        {280, true, 340, 340, 330, 314},
        {280, true, 200, 280, 270, 254},
        {0, true, 340, 340, 330, 314},
        {0, true, 0, 280, 270, 254},
        {0, false, 340, 280, 270, 254},
        {-5, true, 100, 120, 120, 96},
    };
    for (const Case& c : cases) {
        SearchSelectModel model;
        model.SetPopupWidth(c.PopupWidth);
        model.SetMatchTriggerWidth(c.Match);
        model.SetControlWidth(c.Laid);
        EXPECT_EQ(model.EffectivePopupWidth(), c.Effective) << c.PopupWidth << " " << c.Match << " " << c.Laid;
        EXPECT_EQ(model.OptionMinWidth(), c.OptionMin);
        EXPECT_EQ(model.OptionTextMinWidth(), c.TextMin);
    }
    // The trigger's width counts as much as the control's.
    SearchSelectModel model;
    model.SetMatchTriggerWidth(true);
    model.SetControlWidth(300);
    model.SetTriggerWidth(360);
    EXPECT_EQ(model.EffectivePopupWidth(), 360);
}

// Opening fixes the width at 300, and the option width of 290 follows from it, so the popup does
// not change size under the user. Both changes made meanwhile are kept and count on closing: the
// larger of 500 and 420 is 500.
TEST(SearchSelectModelTests, ThePopupWidthStaysWhatItWasWhileOpen) {
    SearchSelectModel model;
    model.SetMatchTriggerWidth(true);
    model.SetControlWidth(300);
    model.popupOpened();
    model.SetControlWidth(420);
    model.SetPopupWidth(500);
    EXPECT_EQ(model.EffectivePopupWidth(), 300);
    EXPECT_EQ(model.OptionMinWidth(), 290);
    model.popupClosed();
    EXPECT_EQ(model.EffectivePopupWidth(), 500);
    model.popupOpened();
    model.SetControlWidth(200);
    EXPECT_EQ(model.EffectivePopupWidth(), 500);
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
