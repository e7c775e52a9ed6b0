#pragma once

// Every text the engine shows the user, in one place: error boxes and status
// texts. They are the program's own and are kept exactly as they stand,
// punctuation included, odd characters and all (a doubled "。。", a "..." with
// two blanks after it). Tests compare against these names, never copies.

namespace kalimora {

// Forward passes.
inline constexpr const char* kInputHiddenErrorText = "入力層から中間層を計算するときにエラーが起きました。";
inline constexpr const char* kHiddenOutputErrorText = "中間層から出力層を計算するときにエラーが起きました。";

// Weight updates.
inline constexpr const char* kOutputHiddenUpdateErrorText = "出力層と中間層の重み行列を更新するときにエラーが起きました。";
inline constexpr const char* kHiddenInputUpdateErrorText = "中間層と入力層の重み行列を更新するときにエラーが起きました。";

// Automatic training.
inline constexpr const char* kNoStudyDataText = "学習データが読み込まれていません。";
inline constexpr const char* kNoTeachDataText = "教師信号データが読み込まれていません。";
inline constexpr const char* kRowCountMismatchText = "学習データと教師信号データの登録個数が異なります。";
inline constexpr const char* kAutoStudyStartText = "自動学習を開始します。";
inline constexpr const char* kAutoStudyCounterText = "自動学習を行っています。しばらくお待ちください...  学習ループカウンター: ";
inline constexpr const char* kAutoStudyEndText = "自動学習を終了しました。";

// Settings.

}  // namespace kalimora
