// TCmdCtrl and the command records (TCmd*): classification, tokenizing, option parameters and the
// records of the sixteen commands that take parameters, with their text forms.
// Every text is CP932 bytes; the parser holds no state.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Colors.h"

namespace tavlo::player {

// Command classes of a line.
enum TCmdClass : int32_t {
  ccOther = -1,
  ccComment = 0,
  ccMsgDlg = 1,
  ccGraphic = 2,
  ccMusic = 3,
  ccSound = 4,
  ccMusicStop = 5,
  ccWaitTime = 6,
  ccFlagCtrl = 7,
  ccSelectDlg = 8,
  ccPageJump = 9,
  ccMouseClick = 10,
  ccValueCtrl = 11,
  ccStringCtrl = 12,
  ccClickAble = 13,
  ccClickAbleClear = 14,
  ccStrInput = 15,
  ccWindowShow = 16,
  ccSystem = 17,
};

// Command words, indexed by class (index 0 unused).
inline constexpr std::array<std::string_view, 18> kCommandWords = {
    "",          "MsgDlg",     "Graphic",    "Music",     "Sound",          "MusicStop",
    "WaitTime",  "FlagCtrl",   "SelectDlg",  "PageJump",  "MouseClick",     "ValueCtrl",
    "StringCtrl", "ClickAble", "ClickAbleClear", "StrInput", "WindowShow",  "System"};

// Answer of FindOption for an option the line does not have.
inline constexpr std::string_view kNoSearch = "No Search";

// Comparison operators of conditions, indexed by operator code.
inline constexpr std::array<std::string_view, 7> kConditionOperators = {
    "==", "<>", ">=", "<=", ">>", "<<", "<-"};

// Default colour of the "/COLOR:" option (white).
inline constexpr platform::TColor kDefaultOptionColor = 16777215;

// Option parameters that end every command record.
struct TOptParam {
  int32_t Time = 0;
  int32_t TimeHide = 0;
  std::string IfLeft;
  std::string IfRight;
  int32_t IfOp = -1;
  std::string IfsLeft;
  std::string IfsRight;
  int32_t IfsOp = -1;
  int32_t PosLeft = 0;
  int32_t PosRight = 0;
  int32_t PosTop = 0;
  int32_t PosBottom = 0;
  platform::TColor Color = kDefaultOptionColor;
  int32_t Size = 0;
  int32_t Win = 0;

  bool operator==(const TOptParam&) const = default;
};

// A rectangle with inclusive edges, as the "/POS:" option writes it.
struct TPosRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  bool operator==(const TPosRect&) const = default;
};

// A parsed condition: Op is -1 when the condition is faulty.
struct TCondition {
  std::string Left;
  int32_t Op = -1;
  std::string Right;
};

// Keyword tables; the index is the field's value.
inline constexpr std::array<std::string_view, 6> kMsgDlgModeWords = {
    "None", "KeyWait", "Line-KeyWait", "Line-Scroll", "Char-KeyWait", "Char-Scroll"};
inline constexpr std::array<std::string_view, 3> kMsgDlgSpeedWords = {"Normal", "Fast", "Slow"};
inline constexpr std::array<std::string_view, 19> kGraphicEffectWords = {
    "None",       "FadeIn",       "LeftTo",     "TopTo",      "RndPanel",
    "Mosaic",     "Wave",         "ZoomUp",     "ZoomDown",   "Blind",
    "Square",     "FadeInSect",   "LeftToSect", "TopToSect",  "RndPanelSect",
    "MosaicSect", "WaveSect",     "ZoomUpSect", "ZoomDownSect"};
inline constexpr std::array<std::string_view, 11> kSystemKindWords = {
    "None",        "AllDataSave", "AllDataLoad", "ValDataSave", "ValDataLoad", "StrDataSave",
    "StrDataLoad", "Call",        "Return",      "MenuCtrl",    "SaveNameSet"};

// Number of choice/target pairs of a SelectDlg line.
inline constexpr size_t kSelectPairs = 21;

// Records. A value-initialised record carries the command's defaults.
struct TCmdMsgDlg {
  std::string Text;
  bool Keep = false;
  int32_t Mode = 1;
  int32_t Speed = 0;
  bool WaitAtBreak = false;
  bool EndWait = false;
  bool EngineWait = true;
  TOptParam Options;

  bool operator==(const TCmdMsgDlg&) const = default;
};

struct TCmdGraphic {
  std::string FileName;
  int32_t X = 0;
  int32_t Y = 0;
  bool Transparent = false;
  bool ShowNow = true;
  int32_t Effect = 0;
  bool Stretch = false;
  bool HalfTone = false;
  bool KeyFromPicture = false;
  TOptParam Options;

  bool operator==(const TCmdGraphic&) const = default;
};

struct TCmdMusic {
  std::string FileName;
  int32_t PlayCount = 0;
  TOptParam Options;

  bool operator==(const TCmdMusic&) const = default;
};

struct TCmdSound {
  std::string FileName;
  bool WaitEnd = true;
  TOptParam Options;

  bool operator==(const TCmdSound&) const = default;
};

struct TCmdWaitTime {
  int32_t Duration = 0;
  TOptParam Options;

  bool operator==(const TCmdWaitTime&) const = default;
};

struct TCmdFlagCtrl {
  std::string Flag;
  int32_t Operation = 0;
  TOptParam Options;

  bool operator==(const TCmdFlagCtrl&) const = default;
};

struct TCmdSelectDlg {
  std::array<std::string, kSelectPairs> Choices;
  std::array<std::string, kSelectPairs> Targets;
  TOptParam Options;

  bool operator==(const TCmdSelectDlg&) const = default;
};

struct TCmdPageJump {
  std::string Book;
  std::string Page;
  int32_t Line = 0;
  TOptParam Options;

  bool operator==(const TCmdPageJump&) const = default;
};

// Parameter order: Target, Operation, OperandA, OperandB.
struct TCmdValueCtrl {
  std::string Target;
  std::string OperandA;
  std::string OperandB;
  int32_t Operation = 0;
  TOptParam Options;

  bool operator==(const TCmdValueCtrl&) const = default;
};

struct TCmdStringCtrl {
  std::string Target;
  std::string Value;
  TOptParam Options;

  bool operator==(const TCmdStringCtrl&) const = default;
};

struct TCmdMouseClick {
  bool ClickAbleOnly = false;
  TOptParam Options;

  bool operator==(const TCmdMouseClick&) const = default;
};

// Also the stored form of a clickable area.
struct TCmdClickAble {
  std::string Book;
  std::string Page;
  std::string Picture;
  int32_t ImageCount = 0;
  bool ClearAll = false;
  bool ShowCursor = true;
  bool Call = false;
  TOptParam Options;

  bool operator==(const TCmdClickAble&) const = default;
};

struct TCmdClickAbleClear {
  TOptParam Options;

  bool operator==(const TCmdClickAbleClear&) const = default;
};

struct TCmdStrInput {
  std::string Caption = DefaultStrInputCaption();
  std::string Prompt;
  std::string Variable;
  TOptParam Options;

  bool operator==(const TCmdStrInput&) const = default;

  // "文字列の入力" in CP932.
  static std::string DefaultStrInputCaption();
};

struct TCmdWindowShow {
  bool Visible = true;
  TOptParam Options;

  bool operator==(const TCmdWindowShow&) const = default;
};

struct TCmdSystem {
  int32_t Kind = 0;
  std::string Param1;
  std::string Param2;
  TOptParam Options;

  bool operator==(const TCmdSystem&) const = default;
};

// Parser and writer of command lines. Stateless: every operation is static,
// the engine's single instance exists only to be passed around.
// Strict fields raise EConvertError out of the parse; faulty conditions and
// double quotes in written texts are reported with an error box.
class TCmdCtrl {
 public:
  // Shared layer.
  static int32_t Classify(std::string_view line);
  static std::string ParamText(std::string_view line);
  static bool NextToken(std::string& token, std::string& rest);
  static bool IsValue(std::string_view token);
  static std::string FindOption(std::string_view line, std::string_view name);
  static TCondition ParseCondition(std::string_view value);
  static void InitOptions(TOptParam& options);
  static TOptParam ParseOptions(std::string_view line);
  static std::string BuildOptions(const TOptParam& options);
  static std::string QuoteText(std::string_view text);
  static bool ToFlag(std::string_view token);
  static std::string FlagText(bool flag);
  static bool Covers(const TPosRect& a, const TPosRect& b);
  static TPosRect PosRect(const TOptParam& options);

  // Record parsers: the whole line, command word included (not checked).
  static TCmdMsgDlg ParseMsgDlg(std::string_view line);
  static TCmdGraphic ParseGraphic(std::string_view line);
  static TCmdMusic ParseMusic(std::string_view line);
  static TCmdSound ParseSound(std::string_view line);
  static TCmdWaitTime ParseWaitTime(std::string_view line);
  static TCmdFlagCtrl ParseFlagCtrl(std::string_view line);
  static TCmdSelectDlg ParseSelectDlg(std::string_view line);
  static TCmdPageJump ParsePageJump(std::string_view line);
  static TCmdValueCtrl ParseValueCtrl(std::string_view line);
  static TCmdStringCtrl ParseStringCtrl(std::string_view line);
  static TCmdMouseClick ParseMouseClick(std::string_view line);
  static TCmdClickAble ParseClickAble(std::string_view line);
  static TCmdClickAbleClear ParseClickAbleClear(std::string_view line);
  static TCmdWindowShow ParseWindowShow(std::string_view line);
  static TCmdStrInput ParseStrInput(std::string_view line);
  static TCmdSystem ParseSystem(std::string_view line);

  // Record writers: the line's text form.
  static std::string BuildMsgDlg(const TCmdMsgDlg& record);
  static std::string BuildGraphic(const TCmdGraphic& record);
  static std::string BuildMusic(const TCmdMusic& record);
  static std::string BuildPageJump(const TCmdPageJump& record);
  static std::string BuildClickAble(const TCmdClickAble& record);
  static std::string BuildWindowShow(const TCmdWindowShow& record);
  static std::string BuildSystem(const TCmdSystem& record);
};

}  // namespace tavlo::player
