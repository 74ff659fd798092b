#include "trading_screen/plot.h"

#include <algorithm>

#include "base/log.h"
#include "persistence/save_load.h"
#include "persistence/store_file.h"
#include "trading_screen/history_end.h"
#include "trading_screen/key_bindings.h"
#include "trading_screen/workshop/auto_trader_indicator_panels.h"

namespace pipsim {
namespace {

constexpr Color kMessageRed{1, 0.1f, 0.05f, 1};

}  // namespace

Plot::Plot(Host& host)
    : Screen(host),
      chart_(host, session_),
      texts_(host, session_),
      controls_(host, session_, chart_, texts_, *this),
      slots_(host, board_),
      replay_(host, session_, chart_, *this),
      desk_(host, session_, *this),
      panels_(host) {}

Plot::~Plot() = default;

// --- opening -------------------------------------------------------------------------------------

void Plot::Open() {
  fontSize_ = std::max(1, host().screenHeight() / 50);
  Log::Write("starting plot");
  session_.TakeAccount();
  TradingUser& user = session_.account();
  chart_.TakeStoredView(user);
  session_.SetSpeedMultiplier(user.speedMultiplier);
  if (const Status loaded = session_.Load(); !loaded.ok()) {
    ShowLoadError(loaded.error());
    return;
  }
  session_.HoldLiveIndexToTheHistory();
  chart_.HoldPlotLengthToTheHistory();
  session_.HoldSpeedToItsRange(Controls::speedFloats.front(), Controls::speedFloats.back());
  session_.RestoreDesk();
  session_.RestoreCloseReasons();
  OpenChart();
}

void Plot::ShowLoadError(const std::string& message) {
  loadError_ = message;
  Log::Write("the trading screen could not open: " + message);
  const int size = std::max(1, host().screenHeight() / 30);
  Label* text = canvas().AddLabel("InfoText");
  text->SetAnchors({0.95f, 0.9f}, {0.05f, 0.35f});
  text->fontSize = size;
  text->color = kMessageRed;
  text->text = message;
  Button* back = canvas().AddButton("MainButton");
  back->SetAnchors({1, 0.2f}, {0, 0});
  if (back->label()) {
    back->label()->text = "Back";
    back->label()->fontSize = size;
  }
  back->colors.highlightedColor = {0, 0, 0};
  back->colors.normalColor = {0, 0.1f, 0};
  back->colors.pressedColor = {0.4f, 0.4f, 0.4f};
  back->onClick = [this] { host().LoadScreen("MainMenuScene"); };
}

void Plot::OpenChart() {
  TradingUser& user = session_.account();
  // Trades closed and orders that left the book before this visit were news then.
  board_.SkipCloses(user.tradeController.closedTrades.size());
  board_.SkipOrders(user.tradeController.orderEvents.size());

  controls_.CreateButtons(fontSize_);
  desk_.CreateButtons(fontSize_);
  chart_.SetOverlay(&desk_);
  controls_.CreateDropdowns();
  texts_.Create(fontSize_);
  chart_.Create(fontSize_);
  if (const std::string& why = SaveLoad::WhyReadOnly(); !why.empty()) {
    board_.PostReadOnly(why + " This copy saves nothing.");
    RefreshMessages();
  }

  chart_.Clear();
  // Panels of an earlier visit went with that screen's widgets.
  IndicatorPanels::ForgetScreen();
  AutoTraderWorkshop::ForgetScreen();
  AccountSummary::ResetStatics();
  RegisterPanels();

  if (user.savedIndicators) {
    const std::vector<SavedIndicator> records = *user.savedIndicators;
    for (size_t i = 0; i < records.size(); ++i) {
      Log::Write("loading indicator " + std::to_string(i));
      IndicatorPanels::LoadIndicator(records[i], *this);
    }
  }
  ResizeAllIndicators();

  if (user.autoTrader) {
    auto instance = AutoTraderInstance::SavedToInstance(*user.autoTrader, *this);
    if (instance) {
      AssignAutoTraderInstance(std::move(instance));
    } else {
      // A damaged record would give an auto-trader without signals; it is dropped instead.
      user.autoTrader.reset();
      ShowMessage("The saved auto-trader could not be rebuilt and was removed.");
    }
  }
}

void Plot::RegisterPanels() {
  panels_.Register(
      PanelKind::kIndicatorPanel, [] { return IndicatorPanels::panel(); },
      [this] { IndicatorPanels::CancelParameters(*this); });
  panels_.Register(
      PanelKind::kWorkshop, [] { return AutoTraderWorkshop::panel(); },
      [] { AutoTraderWorkshop::CancelParameters(); });
  panels_.Register(
      PanelKind::kWorkshopIndicatorPanel, [] { return AutoTraderIndicatorPanels::panel(); },
      [this] { AutoTraderIndicatorPanels::CancelParameters(*this); });
  panels_.Register(
      PanelKind::kAccountSummary, [] { return AccountSummary::panel(); },
      [] { AccountSummary::OnCancelButton(); });
  panels_.Register(
      PanelKind::kTradeList,
      [this]() -> Widget* { return replay_.tradeList() ? replay_.tradeList()->panel() : nullptr; },
      [this] { replay_.CloseTradeList(); });
  panels_.Register(
      PanelKind::kGoToDate,
      [this]() -> Widget* { return replay_.goToDate() ? replay_.goToDate()->panel() : nullptr; },
      [this] { replay_.CloseGoToDate(); });
  // Escape is "Keep Trading": the way out is tried again by the next back key.
  panels_.Register(
      PanelKind::kLeaveQuestion, [this] { return leaveQuestion_.overlay; },
      [this] { leaveQuestion_.Close(); });
  panels_.Register(
      PanelKind::kOrderTicket,
      [this]() -> Widget* { return desk_.ticket() ? desk_.ticket()->panel() : nullptr; },
      [this] { desk_.ClosePanel(PanelKind::kOrderTicket); });
  panels_.Register(
      PanelKind::kTradePanel,
      [this]() -> Widget* { return desk_.tradePanel() ? desk_.tradePanel()->panel() : nullptr; },
      [this] { desk_.ClosePanel(PanelKind::kTradePanel); });
}

// --- the frame -----------------------------------------------------------------------------------

void Plot::Frame() {
  const Input& input = host().input();
  if (loadError_) {
    if (input.backDown) host().LoadScreen("MainMenuScene");
    return;
  }
  // Once the account is saved on the way out nothing may change it: what is on disk is what the
  // player last saw. The crosshair shows only over a chart that has the pointer: a question, a
  // panel or the way out takes it away at once, and it comes back with the next hover or hold.
  if (leaving_) {
    chart_.crosshair().Reset();
    return;
  }
  // What a save or the opening of this screen found in the player's files (another program's
  // copy kept aside, a damaged record of close reasons).
  for (const std::string& notice : TakeStoreNotices()) ShowMessage(notice);
  // The back key closes what lies on top (an open list has already taken it); with nothing
  // open it saves and leaves.
  const bool closedAPanel = input.backDown && panels_.CloseTop();
  if (leaveQuestion_.Showing()) {
    chart_.crosshair().Reset();
    return;
  }
  if (input.backDown && !closedAPanel) {
    Leave();
    if (leaving_ || leaveQuestion_.Showing()) {
      chart_.crosshair().Reset();
      return;
    }
  }

  board_.Tick();
  RefreshMessages();
  updateEquityText();

  // Fingers on the screen stand where the pointer would (a touch screen moves both).
  const Vec2 at = input.touches.empty() ? input.pointer : input.touches.front().position;
  const Vec3 world = host().view().ScreenToWorldPoint({at.x, at.y, 5});
  chart_.Press(input);

  if (replay_.goingToDate()) {
    replay_.RunJump();
  } else if (session_.playing()) {
    // The clock hands out whole bars; the fraction it held is dropped once they are stepped (the
    // end-of-data test of the steps still counts it).
    const int owed = session_.clock().Tick(session_.speedMultiplier());
    if (owed > 0) {
      advanceLiveIndex(owed);
      session_.clock().Reset();
    }
  }
  // The keys of a frame go to the panel open when it began, or else to the chart.
  const bool panelHadKeys = replay_.FramePanels(input);
  const bool deskHadKeys = desk_.FramePanels(input);
  if (!panelHadKeys && !deskHadKeys && !replay_.goingToDate() &&
      KeyBindings::ChartHasKeys(host())) {
    controls_.Keys(input);
    desk_.Keys(input);
  }
  // The trade list and the go-to-date panel keep the pointer and the wheel for themselves.
  if (replay_.panelOpen()) {
    chart_.crosshair().Reset();
    return;
  }

  // Any open list (the screen's menus, an indicator panel's, the workshop's) keeps the pointer
  // for itself: a drag on it must not scroll the chart beneath.
  const bool chartFree = world.y > -2 && !dropdownOpen() &&
                         !IndicatorPanels::selectingIndicatorParameters() &&
                         !AutotraderDropdownOpen() && host().OpenDropdown() == nullptr;
  chart_.FollowPointer(input, chartFree);
  // A press on a trade's or an order's level is the desk's to drag; the chart scrolls otherwise.
  const bool deskTook = desk_.Pointer(input, chartFree);
  if (chartFree && !deskTook) chart_.Gestures(input);
}

void Plot::AfterFrame() {
  if (loadError_ || !session_.holder()) return;
  const ChartResult result = chart_.Draw();
  desk_.Drawn(result);
  const DataHolder& h = *session_.holder();
  if (result.drewPrice && h.currentDataPoint == h.currentDataScrollPoint) {
    UpdateUPL(result.lastClose);
  }
  texts_.Layout();
  slots_.Layout(fontSize_);
}

void Plot::Suspend() {
  // Closing the app (or sending it to the background) while trading must not lose the session's
  // progress, so the list is saved as the back key would, and the feed stops so that nothing
  // moves on after what was saved. A failed save is logged with what it did not keep; the
  // account stays in memory untouched, and leaving later tries again.
  if (loadError_ || !session_.holder() || leaving_) return;
  Pause();
  if (const Status saved = session_.Save(); !saved.ok()) {
    Log::Write("the account could not be saved as the app closed: " + saved.error() +
               "; not on disk: " + session_.WhatLeavingLoses());
    ShowMessage(saved.error());
  }
}

std::vector<std::pair<std::string, double>> Plot::Inspect() const {
  const DataHolder* h = session_.holder();
  if (!h) return {};
  std::vector<std::pair<std::string, double>> state = {
      {"liveIndex", h->currentDataPoint},
      {"scrollPosition", h->currentDataScrollPoint},
      {"scrollLimit", h->scrollLimit},
      {"startIndex", h->startIndex},
      {"bars", static_cast<double>(h->dataPoints.size())},
      {"plotLength", chart_.plotLength()},
      {"playing", session_.playing() ? 1 : 0},
      {"autoTradeMode", session_.autoTradeMode() ? 1 : 0},
      {"indicators", static_cast<double>(chart_.amalgamatedIndicators().size())},
      {"boxes", static_cast<double>(chart_.indicatorBoxes().size())},
      {"mainPlotYMin", chart_.mainPlotRect().y},
      {"autoTrader", session_.autoTraderInstance() ? 1 : 0},
      {"closedTradeNotice", board_.framesLeft(Message::kClosedTrade) > 0 ? 1 : 0},
      {"leaveQuestion", leaveQuestion_.Showing() ? 1 : 0},
      {"tradeList", replay_.tradeList() ? 1 : 0},
      {"goToDate", replay_.goToDate() ? 1 : 0},
      {"goingToDate", replay_.goingToDate() ? 1 : 0},
      {"crosshairBar", chart_.crosshairBar()},
      {"orderTicket", desk_.ticket() ? 1 : 0},
      {"tradePanel", desk_.tradePanel() ? 1 : 0},
      {"pendingOrders", static_cast<double>(ShownLedger().trades().pendingOrders.size())},
      {"orderNotice", board_.framesLeft(Message::kOrder) > 0 ? 1 : 0}};
  // The first higher-timeframe box: which of its bars holds the last drawn bar (-1 none), how
  // many of its bars lie after that one, and whether a forming candle stands in for it.
  for (const IndicatorBox& b : chart_.indicatorBoxes()) {
    const Indicator& box = *b.indicator;
    if (!box.higherTimeframe || box.data.empty()) continue;
    const auto bars = static_cast<double>(box.data[0].size());
    state.push_back({"higherTimeframeIndex", box.higherTimeFrameIndex});
    state.push_back({"higherTimeframeBarsAfter", bars - 1 - box.higherTimeFrameIndex});
    state.push_back({"higherTimeframeForming", box.partialBar.size() == 4 ? 1 : 0});
    break;
  }
  return state;
}

// --- saving and leaving --------------------------------------------------------------------------

bool Plot::SaveAccounts() {
  if (const Status saved = session_.Save(); !saved.ok()) {
    ShowMessage(saved.error());
    return false;
  }
  return true;
}

void Plot::LeaveForTheMenu() {
  leaving_ = true;
  host().LoadScreen("MainMenuScene");
}

void Plot::Leave() {
  if (leaving_) return;
  if (loadError_ || !session_.holder()) {
    LeaveForTheMenu();
    return;
  }
  // The feed stands still from here: a retry saves the very state the player is looking at.
  Pause();
  if (const Status saved = session_.Save(); !saved.ok()) {
    Log::Write("saving on the way to the main menu failed: " + saved.error());
    AskHowToLeave(saved.error());
    return;
  }
  leaveQuestion_.Close();
  LeaveForTheMenu();
}

void Plot::AskHowToLeave(const std::string& problem) {
  leaveQuestion_.Close();
  const std::string text = "The account could not be saved: " + problem +
                           "\nLeaving without saving loses " + session_.WhatLeavingLoses() + ".";
  leaveQuestion_ = ShowChoice(canvas(), text, std::max(8, host().screenHeight() / 36),
                              {"Retry", "Keep Trading", "Leave Without Saving"}, host().metrics(),
                              host().screenWidth());
  leaveQuestion_.answers[0]->onClick = [this] { Leave(); };
  leaveQuestion_.answers[1]->onClick = [this] { leaveQuestion_.Close(); };
  leaveQuestion_.answers[2]->onClick = [this] {
    Log::Write("leaving without saving; not on disk: " + session_.WhatLeavingLoses());
    leaveQuestion_.Close();
    LeaveForTheMenu();
  };
}

// --- the live feed -------------------------------------------------------------------------------

void Plot::advanceLiveIndex(int deltaX) {
  const bool stepped = session_.Advance(deltaX);
  ShowDeskChanges();
  if (stepped) texts_.ShowSpread();
  chart_.UpdateHigherTimeframes();
  ReportHistoryEnd(session_.playing() ? session_.speedMultiplier() : 0);
}

void Plot::ShowLiveSteps() {
  ShowDeskChanges();
  texts_.ShowSpread();
  chart_.UpdateHigherTimeframes();
  ReportHistoryEnd(0);
}

void Plot::ReportHistoryEnd(double speed) {
  const DataHolder& h = *session_.holder();
  const int left = HistoryEnd::BarsLeft(h);
  // The end: the next steps cannot be taken (or none is left at all). The feed pauses there, so
  // that the player sees where the account stands.
  if (session_.AtEndOfData() || left == 0) {
    CreateEndOfDataText();
    Pause();
    if (left > 0) {
      board_.PostEndNear(HistoryEnd::LeftOver(left));
    } else {
      board_.ClearEndNear();
    }
  } else if (HistoryEnd::Near(h, speed)) {
    board_.PostEndNear(HistoryEnd::Warning(left));
  }
  RefreshMessages();
}

void Plot::OnPlay() {
  session_.SetPlaying(!session_.playing());
  controls_.ShowPlaying(session_.playing());
}

void Plot::Pause() {
  if (session_.playing()) OnPlay();
}

void Plot::OnBuy() {
  if (!session_.holder() || leaving_) return;
  // A refusal: no margin, or a one-click size the order cannot take (sized by risk with no stop
  // loss chosen).
  ShowRefusal(session_.Buy());
}

void Plot::OnSell() {
  if (!session_.holder() || leaving_) return;
  ShowRefusal(session_.Sell());
}

void Plot::ShowDeskChanges() {
  board_.ReportCloses(session_.account().tradeController, session_.LastDrawnBar(),
                      chart_.PriceDecimals());
  board_.ReportOrders(session_.account().tradeController, session_.LastDrawnBar(),
                      chart_.PriceDecimals());
  RefreshMessages();
}

void Plot::updateEquityText() {
  texts_.ShowEquity(session_.RefreshShownFigures());
}

void Plot::UpdateUPL(double currentPrice) {
  texts_.ShowUpl(session_.ShownLedger().trades().getUPL(currentPrice));
}

void Plot::CreateMarginText() {
  board_.PostMargin();
  RefreshMessages();
}

void Plot::CreateEndOfDataText() {
  board_.PostEndOfData();
  RefreshMessages();
}

void Plot::ShowMessage(const std::string& text) {
  board_.PostProblem(text);
  RefreshMessages();
}

// --- the auto-trader row -------------------------------------------------------------------------

void Plot::AssignAutoTraderInstance(std::shared_ptr<AutoTraderInstance> instance) {
  session_.SetAutoTraderInstance(std::move(instance));
  const auto& record = session_.account().autoTrader;
  controls_.CreateAutoTraderRow(record ? record->dropdownLabel : "");
}

void Plot::OnTradeModeButton() {
  session_.ToggleAutoTradeMode();
  controls_.ShowTradeModeColors(session_.autoTradeMode());
}

void Plot::OnRemoveAutoTraderButton() {
  if (!controls_.tradeModeButton()) return;
  controls_.HideAutoTraderRow();
  session_.account().autoTrader.reset();
  session_.SetAutoTraderInstance(nullptr);
  RemoveAutoTraderIndicators();
}

void Plot::RemoveAutoTraderIndicators() {
  chart_.RemoveAll();
  controls_.CreateRemoveIndicatorDropdown();
}

void Plot::ToggleEquityCurve(const std::vector<double>* curve) {
  chart_.ToggleEquityCurve(curve);
}

void Plot::SetShownEquityCurve(const std::vector<double>* curve) {
  if (chart_.showEquityCurve()) chart_.SetEquityCurve(curve);
}

// --- the chart's indicators and the panels -------------------------------------------------------

void Plot::AppendMainPlotIndicator(std::shared_ptr<Indicator> indicator) {
  chart_.AppendMainPlotIndicator(std::move(indicator));
  controls_.CreateRemoveIndicatorDropdown();
}

void Plot::AppendBoxPlotIndicator(std::shared_ptr<Indicator> indicator) {
  chart_.AppendBoxPlotIndicator(std::move(indicator));
  controls_.CreateRemoveIndicatorDropdown();
}

bool Plot::AutotraderDropdownOpen() const {
  return session_.autoTraderInstance() != nullptr && AutoTraderWorkshop::Showing() &&
         AutoTraderWorkshop::AnyTriggerDropdownOpen();
}

void Plot::OpenAccountSummary() {
  if (!accountSummaryActive()) AccountSummary::CreatePanel(canvas(), *this);
}

void Plot::OpenWorkshop() {
  AutoTraderWorkshop::CreatePanel(canvas(), *this);
}

void Plot::OpenIndicatorPanel(const std::string& kind) {
  IndicatorPanels::Open(kind, canvas(), *this);
}

}  // namespace pipsim
