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
inline constexpr const char* kOutputHiddenUpdateErrorText =
    "出力層と中間層の重み行列を更新するときにエラーが起きました。";
inline constexpr const char* kHiddenInputUpdateErrorText =
    "中間層と入力層の重み行列を更新するときにエラーが起きました。";

// Automatic training.
inline constexpr const char* kNoStudyDataText = "学習データが読み込まれていません。";
inline constexpr const char* kNoTeachDataText = "教師信号データが読み込まれていません。";
inline constexpr const char* kRowCountMismatchText = "学習データと教師信号データの登録個数が異なります。";
inline constexpr const char* kAutoStudyStartText = "自動学習を開始します。";
inline constexpr const char* kAutoStudyCounterText =
    "自動学習を行っています。しばらくお待ちください...  学習ループカウンター: ";
inline constexpr const char* kAutoStudyEndText = "自動学習を終了しました。";

// Settings. A count that is not whole gets the not-positive text of its
// box with a doubled "。。", except the pass count's, which keeps the single
// one.
inline constexpr const char* kInputCountNotPositiveText = "入力層のニューロン数は正の整数を指定してください。";
inline constexpr const char* kInputCountTooManyText = "入力層のニューロン数が多すぎます。";
inline constexpr const char* kInputCountNotWholeText = "入力層のニューロン数は正の整数を指定してください。。";
inline constexpr const char* kHiddenCountNotPositiveText = "中間層のニューロン数は正の整数を指定してください。";
inline constexpr const char* kHiddenCountTooManyText = "中間層のニューロン数が多すぎます。";
inline constexpr const char* kHiddenCountNotWholeText = "中間層のニューロン数は正の整数を指定してください。。";
inline constexpr const char* kOutputCountNotPositiveText = "出力層のニューロン数は正の整数を指定してください。";
inline constexpr const char* kOutputCountTooManyText = "出力層のニューロン数が多すぎます。";
inline constexpr const char* kOutputCountNotWholeText = "出力層のニューロン数は正の整数を指定してください。。";
inline constexpr const char* kThresholdOutOfRangeText = "閾値は0以上1以下を指定してください。";
inline constexpr const char* kPassCountNotPositiveText = "自動学習回数は正の整数を指定してください。";
inline constexpr const char* kPassCountTooManyText = "自動学習回数が多すぎます。";
inline constexpr const char* kCoefficientNotPositiveText = "重み更新計算の係数は正の値を指定してください。";
inline constexpr const char* kCoefficientTooLargeText = "重み更新計算の係数が大きすぎます。";

}  // namespace kalimora
