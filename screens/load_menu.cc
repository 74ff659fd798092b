#include "screens/load_menu.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>

#include "base/log.h"
#include "base/vocabulary.h"
#include "market/data_holder.h"
#include "market/data_loader.h"
#include "market/drawn_ledger.h"
#include "market/trade_constants.h"
#include "persistence/save_load.h"
#include "screens/message_box.h"
#include "screens/screen_names.h"
#include "screens/widget_placement.h"

namespace pipsim {
namespace {

constexpr const char* kLoadEntry = "Load user";
constexpr const char* kDeleteEntry = "Delete user";

template <typename List>
const std::string* At(const List& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(index)];
}

std::string LabelWith(const TradingUser& user, double balance) {
  // A file from elsewhere may hold an index this catalogue lacks; the entry still shows.
  const std::string* instrument =
      At(TradeConstants::availableInstrumentLabels, user.instrumentIndex);
  const std::string* timeFrame = At(TradeConstants::timeFramePrefixes, user.timeFrameIndex);
  return (instrument ? *instrument : user.instrument) + ", " +
         (timeFrame ? *timeFrame : user.timeFrameString) + ", equity: " + vocab::MenuMoney(balance);
}

// Where the trading screen resumes an account, as the data holder places it, and the right-most
// bar its chart draws there, read alone from the history (one record of the file).
struct Resumed {
  int lastDrawn = 0;
  std::optional<PriceBar> bar;  // absent when the history or the bar cannot be read
};

Resumed ResumeOf(const TradingUser& user) {
  Resumed r;
  r.lastDrawn = std::max(0, user.liveIndex - 1);
  if (!At(TradeConstants::availableInstruments, user.instrumentIndex) ||
      !At(TradeConstants::timeFramePrefixes, user.timeFrameIndex)) {
    return r;
  }
  const int start = DataHolder::StartIndexFor(
      TradeConstants::timeFrameInts.at(static_cast<size_t>(user.timeFrameIndex)));
  int live = user.liveIndex != 0 ? user.liveIndex : start;
  r.lastDrawn = std::max(0, live - 1);
  const std::filesystem::path file =
      DataLoader::Locate(TradeConstants::ResourceName(user.instrumentIndex, user.timeFrameIndex));
  std::error_code error;
  const uintmax_t bytes = file.empty() ? 0 : std::filesystem::file_size(file, error);
  const auto bars = static_cast<long long>(bytes / DataLoader::kRecordSize);
  if (error || bars == 0) return r;
  // A history shorter than the live index resumes at its last bar.
  if (live >= bars || live < 0) live = live < 0 ? start : static_cast<int>(bars - 1);
  r.lastDrawn = static_cast<int>(std::clamp<long long>(live - 1, 0, bars - 1));

  std::ifstream in(file, std::ios::binary);
  std::array<uint8_t, DataLoader::kRecordSize> record{};
  in.seekg(static_cast<std::streamoff>(r.lastDrawn) *
           static_cast<std::streamoff>(DataLoader::kRecordSize));
  in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
  if (!in) return r;
  PriceHistory read;
  DataLoader::DecodeInto(record, read);
  if (read.size() == 1 && bar::Unsound(read[0], nullptr).empty()) r.bar = read[0];
  return r;
}

}  // namespace

std::string LoadMenu::AccountLabel(const TradingUser& user) {
  return LabelWith(user, user.accountEquity);
}

namespace {

// An account's entry before look-alikes are told apart.
std::string ShownLabel(const std::shared_ptr<TradingUser>& user, const Resumed& resumed) {
  // The ledger's arithmetic needs the instrument in the catalogue; an account from a file that
  // names another shows its plain balance.
  if (!At(TradeConstants::availableInstruments, user->instrumentIndex)) {
    return LabelWith(*user, user->accountEquity);
  }
  // The ledger values the trades with the current account's instrument.
  const CurrentAccount valued(user);
  // What the account's chart showed: nothing of the live bar it had not drawn.
  const DrawnLedger drawn(user->tradeController, user->accountEquity, resumed.lastDrawn);
  std::string label = LabelWith(*user, drawn.balance());
  if (drawn.trades().openTrades.empty() || !resumed.bar) return label;
  const double open = drawn.trades().getUPL((*resumed.bar)[bar::kClose]);
  return label + " (balance; with open trades: " + vocab::MenuMoney(drawn.balance() + open) + ")";
}

}  // namespace

std::vector<std::string> LoadMenu::AccountLabels(
    const std::vector<std::shared_ptr<TradingUser>>& users) {
  std::vector<std::string> labels;
  std::vector<Resumed> resumed;
  for (const std::shared_ptr<TradingUser>& user : users) {
    resumed.push_back(ResumeOf(*user));
    labels.push_back(ShownLabel(user, resumed.back()));
  }
  std::map<std::string, int> readings;
  for (const std::string& label : labels) ++readings[label];
  for (size_t i = 0; i < users.size(); ++i) {
    if (readings[labels[i]] < 2) continue;
    labels[i] += " (account " + std::to_string(i + 1);
    if (resumed[i].bar) labels[i] += ", played to " + vocab::Day((*resumed[i].bar)[bar::kTime]);
    labels[i] += ")";
  }
  return labels;
}

void LoadMenu::RefreshLabels() {
  labels_ =
      SaveLoad::savedUsers ? AccountLabels(*SaveLoad::savedUsers) : std::vector<std::string>{};
}

const std::string& LoadMenu::LabelOf(size_t index) const {
  return labels_.at(index);
}

void LoadMenu::Open() {
  Log::Write("starting load menu...");
  std::string problem;
  try {
    SaveLoad::Load(false);
  } catch (const FileError& e) {
    // A damaged file has been moved aside and the list is empty; the player reads why.
    problem = e.what();
  }
  fontSize = FontSizeFor(host().screenHeight(), 25);
  canvas = &host().canvas();
  RefreshLabels();

  loadUserDropdown = CreateDropDown(*canvas, {1, 1}, {0, 0.75f}, "MenuDropdown");
  PopulateLoadUserDropdown();
  loadUserDropdown->captionText()->text = "Load User";
  loadUserDropdown->captionText()->fontSize = fontSize;
  loadUserDropdown->onValueChanged = [this](int) { SelectUser(*loadUserDropdown); };

  CreateDeleteUserDropdown();

  backButton = CreateButton(*canvas, {1, 0.5f}, {0, 0}, "MainButton");
  SetButtonLabel(*backButton, "Back", fontSize, {1, 1, 1, 1});
  setButtonColors(*backButton, {0, 0, 0, 1}, {0, 0.1f, 0, 1}, {0.4f, 0.4f, 0.4f, 1});
  backButton->onClick = [this] { OnBackButton(); };

  if (!problem.empty()) ShowProblem(problem);
}

void LoadMenu::CreateDeleteUserDropdown() {
  deleteUserDropdown = CreateDropDown(*canvas, {1, 0.75f}, {0, 0.5f}, "MenuDropdown");
  PopulateDeleteUserDropdown();
  deleteUserDropdown->captionText()->text = "Delete User";
  deleteUserDropdown->captionText()->fontSize = fontSize;
  Dropdown* own = deleteUserDropdown;
  deleteUserDropdown->onValueChanged = [this, own](int) { DeleteUser(*own); };
}

void LoadMenu::PopulateDropdown(Dropdown& dropdown, const char* captionEntry) {
  // Refilling resets the shown caption to the first entry; keep what was shown.
  const std::string caption = dropdown.captionText()->text;
  dropdown.ClearOptions();
  dropdown.AddOption(captionEntry);
  for (const std::string& label : labels_) dropdown.AddOption(label);
  dropdown.itemFontSize = TradeConstants::itemTextFontSize;
  if (!caption.empty()) dropdown.captionText()->text = caption;
}

void LoadMenu::PopulateLoadUserDropdown() {
  PopulateDropdown(*loadUserDropdown, kLoadEntry);
}

void LoadMenu::PopulateDeleteUserDropdown() {
  PopulateDropdown(*deleteUserDropdown, kDeleteEntry);
}

void LoadMenu::SelectUser(Dropdown& dropdown) {
  const int v = dropdown.value();
  if (v <= 0 || !SaveLoad::savedUsers ||
      static_cast<size_t>(v - 1) >= SaveLoad::savedUsers->size()) {
    return;
  }
  Log::Write("selecting user...");
  TradingUser::currentUser = (*SaveLoad::savedUsers)[static_cast<size_t>(v - 1)];
  loadingText = ShowLoadingOverlay(*canvas);
  Log::Write("initializing plot scene...");
  host().LoadScreen(kPlotScene);
}

void LoadMenu::CreateDeleteText() {
  // A second deletion within the message's time replaces the first message rather than
  // leaving it on screen for good.
  if (deleteText != nullptr) deleteText->Hide();
  deleteText = CreateText(*canvas, "InfoText", {1, 1}, {0, 0.2f});
  deleteText->fontSize = FontSizeFor(host().screenHeight(), 30);
  deleteText->color = {1, 0, 0, 1};
  deleteText->text = "Deleted User!";
  deleteCount = 80;
}

void LoadMenu::DeleteUser(Dropdown& dropdown) {
  const int v = dropdown.value();
  if (v <= 0 || !SaveLoad::savedUsers ||
      static_cast<size_t>(v - 1) >= SaveLoad::savedUsers->size()) {
    return;
  }
  // A deletion cannot be undone, so one pick only asks; the account goes once the player says so.
  const std::shared_ptr<TradingUser> chosen = (*SaveLoad::savedUsers)[static_cast<size_t>(v - 1)];
  deleteQuestion.Close();
  deleteQuestion = ShowChoice(*canvas,
                              "Delete the account " + LabelOf(static_cast<size_t>(v - 1)) +
                                  "? Its trades and settings cannot be brought back.",
                              FontSizeFor(host().screenHeight(), 30), {"Delete", "Keep"},
                              host().metrics(), host().screenWidth());
  deleteQuestion.answers[0]->onClick = [this, chosen] { ConfirmDelete(chosen); };
  deleteQuestion.answers[1]->onClick = [this] {
    deleteQuestion.Close();
    // The menu shows its heading again, ready for another pick.
    deleteUserDropdown->Hide();
    CreateDeleteUserDropdown();
  };
}

void LoadMenu::ConfirmDelete(const std::shared_ptr<TradingUser>& chosen) {
  deleteQuestion.Close();
  if (!SaveLoad::savedUsers) return;
  auto& users = *SaveLoad::savedUsers;
  const auto at = std::find(users.begin(), users.end(), chosen);
  if (at == users.end()) return;
  CreateDeleteText();
  users.erase(at);
  RefreshLabels();
  PopulateLoadUserDropdown();
  // A fresh menu in the same place shows its heading again and can take the same position.
  deleteUserDropdown->Hide();
  CreateDeleteUserDropdown();
  try {
    SaveLoad::Save();
  } catch (const FileError& e) {
    ShowProblem(e.what());
  }
}

void LoadMenu::Frame() {
  if (deleteCount > 1) {
    --deleteCount;
  } else if (deleteCount == 1 && deleteText != nullptr) {
    deleteText->Hide();
  }
  if (host().input().backDown) host().LoadScreen(kMainMenuScene);
}

void LoadMenu::OnBackButton() {
  host().LoadScreen(kMainMenuScene);
}

void LoadMenu::ShowProblem(const std::string& text) {
  Log::Write(text);
  // What became of a damaged file's accounts, and where it was kept, is long: on a narrow screen
  // the width sets the size, so that it reads without scrolling.
  ShowMessage(
      *canvas, text,
      std::min(FontSizeFor(host().screenHeight(), 30), FontSizeFor(host().screenWidth(), 24)));
}

}  // namespace pipsim
