#pragma once

#include "engine/message.h"

// Every fixed text of the program, in one place: menus, toolbar tips, page
// and frame captions, labels, status texts, the names a screen reader says,
// the file commands' texts and, by code, the engine's messages. They are the
// program's own and are kept exactly as they stand, punctuation and odd
// characters included ("入層層" in one status text, "クック" in another, the
// doubled "。。" of some settings messages, the "...  " of the pass counter).
// Code and tests use these names, never copies. (The tool tips' wording,
// built around numbers, is in explanations.cpp.)

namespace kalimora::texts {

// Tabs, in page order.
inline constexpr const char* kPageCaptions[] = {"入力層 中間層 出力層の値", "ニューロン間の重み行列",
                                                "学習データと教師信号データ", "動作の設定", "バージョン情報",
                                                "学習の経過"};

// Menus and their items.
inline constexpr const char* kMenuFile = "ファイル(&F)";
inline constexpr const char* kMenuOpenStudyData = "学習データファイルを開く(&S)";
inline constexpr const char* kMenuOpenTeachData = "教師信号データファイルを開く(&T)";
inline constexpr const char* kMenuCloseFiles = "読み込んだファイルを破棄(&C)";
inline constexpr const char* kMenuEnd = "終了(&X)";
inline constexpr const char* kMenuMatrixWeight = "重み行列(&M)";
inline constexpr const char* kMenuMatrixWeightReset = "重み行列をリセット(&R)";
inline constexpr const char* kMenuMatrixWeightInputHiddenReset = "入力層-中間層の重み行列をリセット(&J)";
inline constexpr const char* kMenuMatrixWeightHiddenOutputReset = "中間層-出力層の重み行列をリセット(&K)";
inline constexpr const char* kMenuForward = "順方向の計算(&F)";
inline constexpr const char* kMenuForwardCalculation = "順方向に計算(&F)";
inline constexpr const char* kMenuForwardCalculationInputHidden = "入力層から中間層を計算(&J)";
inline constexpr const char* kMenuForwardCalculationHiddenOutput = "中間層から出力層を計算(&K)";
inline constexpr const char* kMenuBackward = "逆方向の計算(&B)";
inline constexpr const char* kMenuBackwardCalculatioin = "逆方向に計算(&B)";
inline constexpr const char* kMenuBackwardCalculatioinOutputHidden = "出力層と中間層の重みを更新(&J)";
inline constexpr const char* kMenuBackwardCalculatioinHiddenInput = "中間層と入力層の重みを更新(&I)";
inline constexpr const char* kMenuAutoStudy = "自動学習(&A)";
inline constexpr const char* kMenuAutoStudyStart = "自動学習を開始する(&S)";
inline constexpr const char* kMenuAutoStudyStop = "自動学習を中止する(&T)";
inline constexpr const char* kMenuHelp = "ヘルプ(&H)";
inline constexpr const char* kMenuVersion = "バージョン情報(&A)";

// Toolbar tips.
inline constexpr const char* kOpenStudyDataTip = "学習データを開く";
inline constexpr const char* kOpenTeachDataTip = "教師信号データを開く";
inline constexpr const char* kResetWeightsTip = "重み行列をリセット";
inline constexpr const char* kForwardTip = "順方向に計算";
inline constexpr const char* kBackwardTip = "逆方向に計算";
inline constexpr const char* kAutoStudyTip = "自動学習を開始";

// Status texts of the commands.
inline constexpr const char* kWeightsResetText = "重み行列をリセットしました。";
inline constexpr const char* kInputHiddenWeightsResetText = "入層層-中間層の重み行列をリセットしました。";
inline constexpr const char* kHiddenOutputWeightsResetText = "中間層-出力層の重み行列をリセットしました。";
inline constexpr const char* kCalculatedText = "計算を終了しました。";
inline constexpr const char* kInputHiddenCalculatedText = "入力層から中間層を計算しました。";
inline constexpr const char* kHiddenOutputCalculatedText = "中間層から出力層を計算しました。";
inline constexpr const char* kOutputHiddenWeightsUpdatedText = "出力層と中間層の重み行列を更新しました。";
inline constexpr const char* kHiddenInputWeightsUpdatedText = "中間層と入力層の重み行列を更新しました。";

// Status texts of the pages (and the engine's RowCountMismatch).
inline constexpr const char* kAskForStudyDataText =
    "学習データファイルを読み込むには、「ファイル」から「学習データファイルを開く」を選択してください。";
inline constexpr const char* kAskForTeachDataText =
    "教師信号データファイルを読み込むには、「ファイル」から「教師信号データファイルを開く」を選択してください。";
inline constexpr const char* kReadyText = "準備ができました。";
inline constexpr const char* kWeightsShownText = "重み行列を表示しています。";
inline constexpr const char* kBothDataShownText = "学習データと教師信号データを表示しています。";
inline constexpr const char* kSettingsPageText =
    "Kalimoraの動作設定を行うことができます。設定を終了したら、「設定を保存する」ボタンをクックしてください。";

// The layer page.
inline constexpr const char* kInputLayerCaption = "入力層";
inline constexpr const char* kHiddenLayerCaption = "中間層";
inline constexpr const char* kOutputLayerCaption = "出力層";
inline constexpr const char* kResultLayerCaption = "結果(閾値処理後)";
inline constexpr const char* kTeachLayerCaption = "教師信号";
inline constexpr const char* kActivationHeader = "活性値";

// The weight and data pages.
inline constexpr const char* kInputHiddenWeightCaption = "入力層-中間層の重み行列";
inline constexpr const char* kHiddenOutputWeightCaption = "中間層-出力層の重み行列";
inline constexpr const char* kStudyDataCaption = "学習データ";
inline constexpr const char* kStudyDataPlaceholder = "学習データはまだ読み込まれていません。";
inline constexpr const char* kTeachDataCaption = "教師信号データ";
inline constexpr const char* kTeachDataPlaceholder = "教師信号データはまだ読み込まれていません。";

// The settings page: each box's caption and explanation.
inline constexpr const char* kInputCountCaption = "入力層のニューロン数";
inline constexpr const char* kInputCountExplanation =
    "入力層のニューロンの個数を設定します。学習データを読み込んだ場合、自動的に設定されます。";
inline constexpr const char* kHiddenCountCaption = "中間層のニューロン数";
inline constexpr const char* kHiddenCountExplanation =
    "中間層のニューロンの個数を設定します。学習がうまくできない場合はニューロン数を増やすと学習ができるようになりますが、"
    "増やしすぎると学習が遅くなったり、プラトーや局所解に陥りやすくなります。";
inline constexpr const char* kOutputCountCaption = "出力層のニューロン数";
inline constexpr const char* kOutputCountExplanation =
    "出力層のニューロンの個数を設定します。教師信号データを読み込んだ場合、自動的に設定されます。";
inline constexpr const char* kThresholdCaption = "閾値";
inline constexpr const char* kThresholdExplanation = "閾値の値を設定します。通常は 0.5 に設定します。";
inline constexpr const char* kPassCountCaption = "自動学習ループ回数";
inline constexpr const char* kPassCountExplanation =
    "自動学習時のループ回数を指定します。学習ファイルのそれぞれの行を、指定した回数分だけ学習します。"
    "小さな値を指定すると十分な学習結果が得られない場合があります。また、大きな値を指定すると計算が非常に時間がかかります。";
inline constexpr const char* kCoefficientCaption = "重み更新計算の係数";
inline constexpr const char* kCoefficientExplanation =
    "重みを更新する際の係数を指定します。この係数の与え方で学習の進み具合などが決定されます。"
    "適当な値を設定した場合、学習が行われなかったりオーバーフローすることがあるので注意が必要です。"
    "初期値は 0.2 になっています。値の指定は正の数を指定してください。";
inline constexpr const char* kSaveSettingsHint =
    "設定を終了したら、「設定を保存する」ボタンを押してください。ボタンを押さない場合、設定の変更は反映されません。";
inline constexpr const char* kSaveSettingsButton = "設定を保存する";

// The version page.
inline constexpr const char* kVersionCaption = "バージョン情報";
inline constexpr const char* kVersionText = "Kalimora Version 1.0";
inline constexpr const char* kCopyrightText = "Copyright (C) 2026 The Kalimora developers  ライセンス : GPL-3.0-or-later";
inline constexpr const char* kHomePageText = "ホームページ : https://kalimora.example.org/";

// The learning page. %1, %2, ... are filled in with numbers.
inline constexpr const char* kLearningShownText = "学習の経過を表示しています。";
inline constexpr const char* kCurveCaption = "誤差の推移";
inline constexpr const char* kPictureCaption = "ネットワーク";
inline constexpr const char* kMapCaption = "出力の地図";
inline constexpr const char* kErrorSeriesName = "誤差";
inline constexpr const char* kRightRowsSeriesName = "正解の行数";
inline constexpr const char* kEarlierSeriesName = "以前の学習";
inline constexpr const char* kPassAxisTitle = "学習ループ";
inline constexpr const char* kLogScaleBox = "誤差を対数目盛で表示(&L)";
inline constexpr const char* kLogScaleBoxDescription = "オンのとき誤差の軸は対数目盛、オフのとき等間隔の目盛です。";
inline constexpr const char* kCurveName = "誤差の推移のグラフ";
inline constexpr const char* kCurveEmptyDescription = "この重み行列と学習データでは、まだ自動学習をしていません。";
inline constexpr const char* kCurveDescription = "学習ループ %1 回目: 誤差 %2、正解 %3 / %4 行。";
inline constexpr const char* kCurveTip = "学習ループ %1 回目\n誤差 %2\n正解 %3 / %4 行";
// A pass the stop command ended after its %4th row.
inline constexpr const char* kCurveStoppedDescription = "学習ループ %1 回目(%4 行目で中止): 誤差 %2、正解 %3 / %4 行。";
inline constexpr const char* kCurveStoppedTip = "学習ループ %1 回目(%4 行目で中止)\n誤差 %2\n正解 %3 / %4 行";
inline constexpr const char* kCurveNotFiniteTip = "学習ループ %1 回目\n値が有限でなくなりました(誤差は描いていません)";
inline constexpr const char* kCurveNotFiniteNote = "%1 回の学習ループで値が有限でなくなりました。その回の誤差は描いていません。";
inline constexpr const char* kCurveThinnedNote = "学習ループが多いため、一部の回を間引いて表示しています。";
inline constexpr const char* kPictureName = "ネットワークの図";
inline constexpr const char* kPictureDescription =
    "左から入力層、中間層、出力層。ニューロンは値の色、結合は重みの色で、重みが大きいほど太く描いています。"
    "入力層のニューロンをクリックすると 1 と 0 が切り替わります。";
inline constexpr const char* kPictureThinLinksNote =
    "%1 個を超えるニューロンの層は値の色の帯で描き、結合は各ニューロンに入る重みと出る重みのうち絶対値の大きい %2 本ずつだけを"
    "描いています (%3 本)。";
inline constexpr const char* kPictureStrongestLinksHeading = "重みの絶対値の大きい結合:";
inline constexpr const char* kPictureLegend =
    "線の色: 重みの符号と大きさ (表と同じ色)。太さと濃さ: その行列で最大の重みに対する大きさ。";
inline constexpr const char* kMapName = "出力の地図";
inline constexpr const char* kMapInput1Axis = "入力 1";
inline constexpr const char* kMapInput2Axis = "入力 2";
// %1 the output, %2 the share of the map at or above the threshold in
// whole percent, %3 the rows right of %4 with a teach value.
inline constexpr const char* kMapSummary = "出力 %1: 地図の %2% が閾値以上、正解 %3 / %4 行";
inline constexpr const char* kMapShareSummary = "出力 %1: 地図の %2% が閾値以上";
inline constexpr const char* kHiddenMapSummary = "中間層のニューロン %1: 地図の %2% が 0.5 以上";
inline constexpr const char* kHiddenMapItem = "中間層 %1";
inline constexpr const char* kMapRowsBox = "データ点を表示(&P)";
inline constexpr const char* kMapRowsBoxDescription =
    "学習データの行を教師信号の色の点で描きます。ネットワークの答えが違う行は黒い輪で囲みます。";
inline constexpr const char* kMapOutputBox = "出力ニューロン";
inline constexpr const char* kMapOutputBoxDescription = "地図に示す出力ニューロンを選びます。";
inline constexpr const char* kMapNeedsTwoInputs = "入力層のニューロンが 2 個のときだけ描きます (いまは %1 個です)。";
inline constexpr const char* kCurveCopyItem = "コピー(&C)";
// Going back to the network after a pass of the current series.
inline constexpr const char* kPassBoxName = "表示する学習ループ";
inline constexpr const char* kPassBoxDescription =
    "この学習ループの後のネットワークを図と地図に表示します。グラフをクリックするか線をドラッグしても選べます。";
inline constexpr const char* kNowButton = "今";
inline constexpr const char* kNowButtonName = "最新のネットワークに戻る";
inline constexpr const char* kRestorePassButton = "この時点の重みに戻す";
inline constexpr const char* kRestorePassDescription =
    "重みと値を、表示している学習ループの後のものに戻します。学習はそこから続きます。";
inline constexpr const char* kShownPassNote = "学習ループ %1 回目の後のネットワークを表示しています。";
inline constexpr const char* kShownStartNote = "学習ループを始める前のネットワークを表示しています。";
inline constexpr const char* kShownNowNote = "最新のネットワークを表示しています。";
inline constexpr const char* kPassRestoredText = "学習ループ %1 回目の後の重みに戻しました。";
inline constexpr const char* kPassNotRestoredText = "その学習ループの重みには戻せません。";
// The button in the corner of each of the page's three views: its name, %1
// the view's caption; its tip, %1 the view's key.
inline constexpr const char* kEnlargeViewName = "%1を拡大";
inline constexpr const char* kRestoreViewName = "%1を元に戻す";
inline constexpr const char* kEnlargeViewTip = "拡大: ページいっぱいに表示します (%1 またはダブルクリック)。";
inline constexpr const char* kRestoreViewTip =
    "元に戻す: 3 つの表示を並べた配置に戻します (%1 またはダブルクリック。自動学習中でなければ Esc でも)。";
inline constexpr const char* kErrorExplanation =
    "誤差: 1 回の学習ループで、学習データの全行について出力と教師信号の差の 2 乗の和の半分を足し合わせたものです。";

// The file commands: the open dialog's filters and the status texts, the
// failure's also in its error box.
inline constexpr const char* kStudyFilter = "学習データファイル(*.csv)|*.csv";
inline constexpr const char* kTeachFilter = "教師信号データファイル(*.csv)|*.csv";
inline constexpr const char* kStudyLoadedText = "学習データファイルを読み込みました。";
inline constexpr const char* kTeachLoadedText = "教師信号データファイルを読み込みました。";
inline constexpr const char* kStudyLoadFailedText = "学習データファイルの読み込みに失敗しました。";
inline constexpr const char* kTeachLoadFailedText = "教師信号データファイルの読み込みに失敗しました。";

// The engine's messages (engine/message.h), in error boxes and in the status
// line. The pass counter's text is followed by the pass's number.
constexpr const char* MessageText(Message message) {
    switch (message) {
    // The calculation routines.
    case Message::InputHiddenOverflow: return "入力層から中間層を計算するときにエラーが起きました。";
    case Message::HiddenOutputOverflow: return "中間層から出力層を計算するときにエラーが起きました。";
    case Message::OutputHiddenUpdateOverflow: return "出力層と中間層の重み行列を更新するときにエラーが起きました。";
    case Message::HiddenInputUpdateOverflow: return "中間層と入力層の重み行列を更新するときにエラーが起きました。";
    // Automatic training.
    case Message::NoStudyData: return "学習データが読み込まれていません。";
    case Message::NoTeachData: return "教師信号データが読み込まれていません。";
    case Message::RowCountMismatch: return "学習データと教師信号データの登録個数が異なります。";
    case Message::AutoStudyStart: return "自動学習を開始します。";
    case Message::AutoStudyCounter: return "自動学習を行っています。しばらくお待ちください...  学習ループカウンター: ";
    case Message::AutoStudyEnd: return "自動学習を終了しました。";
    // Settings. A count that is not whole gets the not-positive text of its
    // box with a doubled "。。"; the pass count has no such text of its own.
    case Message::InputCountNotPositive: return "入力層のニューロン数は正の整数を指定してください。";
    case Message::InputCountTooMany: return "入力層のニューロン数が多すぎます。";
    case Message::InputCountNotWhole: return "入力層のニューロン数は正の整数を指定してください。。";
    case Message::HiddenCountNotPositive: return "中間層のニューロン数は正の整数を指定してください。";
    case Message::HiddenCountTooMany: return "中間層のニューロン数が多すぎます。";
    case Message::HiddenCountNotWhole: return "中間層のニューロン数は正の整数を指定してください。。";
    case Message::OutputCountNotPositive: return "出力層のニューロン数は正の整数を指定してください。";
    case Message::OutputCountTooMany: return "出力層のニューロン数が多すぎます。";
    case Message::OutputCountNotWhole: return "出力層のニューロン数は正の整数を指定してください。。";
    case Message::ThresholdOutOfRange: return "閾値は0以上1以下を指定してください。";
    case Message::PassCountNotPositive: return "自動学習回数は正の整数を指定してください。";
    case Message::PassCountTooMany: return "自動学習回数が多すぎます。";
    case Message::CoefficientNotPositive: return "重み更新計算の係数は正の値を指定してください。";
    case Message::CoefficientTooLarge: return "重み更新計算の係数が大きすぎます。";
    }
    return "";
}

// The error box during a training run.
inline constexpr const char* kStopRunButtonText = "自動学習を中止する";

// The grids' context menu.
inline constexpr const char* kCopyItem = "コピー(&C)";
inline constexpr const char* kSelectAllItem = "すべて選択(&A)";

// Names a screen reader says for controls that show no text of their own.
inline constexpr const char* kMenuBarName = "メニューバー";
inline constexpr const char* kToolbarName = "ツールバー";
inline constexpr const char* kToolbarMoreButtonName = "その他のボタン";
inline constexpr const char* kStatusLineName = "ステータスバー";
inline constexpr const char* kScrollLeftName = "左へスクロール";
inline constexpr const char* kScrollRightName = "右へスクロール";

}  // namespace kalimora::texts
