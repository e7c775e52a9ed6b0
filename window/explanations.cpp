/*
 * Builds the Japanese explanations of single cells by reading the module's arrays as they stand at
 * the call, changing nothing. Hidden and output neurons share one path, which derives the stored
 * activation and sum again and lists the terms only when both still agree bit for bit. The result
 * text likewise repeats the threshold decision and adds a note when the stored result differs.
 * Indexes are 0-based and get no range check here, so callers pass only neurons that exist.
 */
#include "window/explanations.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/index.h"
#include "engine/neuron.h"
#include "engine/settings.h"
#include "window/cell_presentation.h"

namespace kalimora {

namespace {

std::string Number(int zeroBased) { return std::to_string(zeroBased + 1); }

// A change as a signed seven-decimal text: "+0.0012346", "-0.5000000".
std::string SignedValue(double x) {
    std::string text = FormatValue(x);
    // A negative number brings its own minus; zero gets a plus like the positive ones.
    if (text.front() != '-') text.insert(text.begin(), '+');
    return text;
}

// Keeps the sender beside its factors, since sorting by size loses the sender order.
struct Term {
    int sender;
    double value, weight, product;
};

// The sigmoid as the forward pass takes it; nothing where it overflows.
std::optional<double> SigmoidOf(double sum) {
    double activation = 0.0;
    if (!TakeLogistic(sum, activation)) return std::nullopt;
    return activation;
}

// One neuron of a forward pass: sum = sum over s of values[s] * weights[s],
// added in sender order as the pass adds them.
std::string ExplainNeuron(const char* layer, const char* senderLayer, int neuron, double sum, double activation,
                          const LayerVector& values, std::span<const double, kCapacity> weights, int senderUpper) {
    std::string text =
        std::string(layer) + "のニューロン " + Number(neuron) + "  活性値 " + FormatValue(activation) + "\n";
    const std::optional<double> fromSum = SigmoidOf(sum);
    // Exact comparison works because the same function on the same sum gives the same bits. With u
    // = 0 the sigmoid is 0.5, so a stored activation of 0 ends here, as does a sum whose sigmoid
    // overflows.
    if (!fromSum || *fromSum != activation) {
        return text + "この値は今の重み付き和 u = " + FormatValue(sum) +
               " から求めたものではありません。\nまだ順方向の計算をしていないか、計算が途中で失敗しました。";
    }
    text += "重み付き和 u = " + FormatValue(sum) + "（" + senderLayer + "の値 × 重み の和）\n";
    text +=
        "活性値 = 1 / (1 + exp(-u)) = 1 / (1 + exp(-(" + FormatValue(sum) + "))) = " + FormatValue(activation) + "\n";

    std::vector<Term> terms;
    double recomputed = 0.0;
    // senderUpper is the last valid index, not a count. Sender order matters because
    // floating-point addition depends on it: 0.1 + 0.2 + 0.3 gives 0.6000000000000001, but 0.3 +
    // 0.2 + 0.1 gives 0.6.
    for (int s = 0; s <= senderUpper; ++s) {
        const auto at = ToIndex(s);
        const double product = values[at] * weights[at];
        recomputed += product;
        terms.push_back({s, values[at], weights[at], product});
    }
    // Bit for bit: any change of a weight or a sending value since the pass.
    if (recomputed != sum) {
        return text + "この和を求めた後で重みか" + senderLayer +
               "の値が変わりました。\n今の値では項の和が u にならないので、項は示しません。\n順方向の計算で求め直せます。";
    }
    // Sorts by magnitude, so -3 comes before 2, and equal sizes stay in sender order. No NaN
    // reaches the comparison, which could not order it: a NaN product makes the recomputed sum
    // NaN, which equals nothing, and the check above returns.
    std::stable_sort(terms.begin(), terms.end(),
                     [](const Term& a, const Term& b) { return std::fabs(a.product) > std::fabs(b.product); });
    text += "大きい項（" + std::string(senderLayer) + "の値 × 重み）:";
    const std::size_t shown = std::min(terms.size(), kExplainedTerms);
    for (std::size_t k = 0; k < shown; ++k) {
        const Term& t = terms[k];
        text += "\n  " + std::string(senderLayer) + " " + Number(t.sender) + ": " + FormatValue(t.value) + " × " +
                FormatValue(t.weight) + " = " + FormatValue(t.product);
    }
    // With 8 terms, 5 are listed and 3 counted here. The unsigned subtraction cannot wrap, as
    // shown is at most the size.
    if (terms.size() > shown) text += "\n  ほか " + std::to_string(terms.size() - shown) + " 項";
    return text;
}

}  // namespace

std::string ExplainInput(const MainModule& m, int neuron) {
    // The last sentence puts the rule of ToggledValue into words; the two must change together.
    return "入力層のニューロン " + Number(neuron) + "\n値 " +
           FormatValue(m.MatrixInputLayer[ToIndex(neuron)]) +
           "\nクリックするかスペースキーを押すと 1 と 0 が切り替わります（1 以外の値は 1 になります）。";
}

std::string ExplainHidden(const MainModule& m, int neuron) {
    const auto n = ToIndex(neuron);
    // The weight matrix is indexed by the receiving neuron first, so row n holds the weights of
    // all its senders. The upper bound is therefore the sending layer's.
    return ExplainNeuron("中間層", "入力層", neuron, m.MatrixHiddenSum[n], m.MatrixHiddenLayer[n], m.MatrixInputLayer,
                         m.MatrixInputHiddenWeight[n], m.MatrixInputUpper);
}

std::string ExplainOutput(const MainModule& m, int neuron) {
    const auto n = ToIndex(neuron);
    // Reads the hidden values as they are now, so a hidden layer changed after the output sum was
    // taken leads to the text without terms.
    return ExplainNeuron("出力層", "中間層", neuron, m.MatrixOutputSum[n], m.MatrixOutputLayer[n], m.MatrixHiddenLayer,
                         m.MatrixHiddenOutputWeight[n], m.MatrixHiddenUpper);
}

std::string ExplainResult(const MainModule& m, int neuron) {
    const auto n = ToIndex(neuron);
    const double output = m.MatrixOutputLayer[n], result = m.MatrixResultLayer[n];
    const std::string threshold = ShortestDecimal(m.Threshold);
    std::string text =
        "結果 " + Number(neuron) + "（出力層のニューロン " + Number(neuron) + " を閾値で 0 か 1 にしたもの）\n";
    // An output equal to the threshold counts as 1: 0.5 against 0.5 is not below.
    const bool below = m.Threshold > output;
    text += below ? "出力 " + FormatValue(output) + " < 閾値 " + threshold + " なので 0"
                  : "出力 " + FormatValue(output) + " ≥ 閾値 " + threshold + " なので 1";
    // If the threshold goes from 0.5 to 0.7 with an output of 0.6, the stored result is still 1
    // while the decision is now 0, so the note is added.
    if (result != (below ? 0.0 : 1.0)) {
        text += "\n表示の結果 " + FormatValue(result) +
                " は、閾値か出力が変わる前に求めたものです。\n順方向の計算で求め直せます。";
    }
    return text;
}

std::string ExplainTeach(const MainModule& m, const TeachLookup& lookup, int neuron) {
    using Outcome = TeachLookup::Outcome;
    const auto n = ToIndex(neuron);
    std::string text = "教師信号 " + Number(neuron) + "\n";
    switch (lookup.outcome) {
    case Outcome::Found:
        // The row has a meaning only for this outcome. Returning here also skips the closing lines
        // meant for blank cells.
        return text + "今の入力が学習データの " + Number(static_cast<int>(lookup.row)) + " 行目と一致したので、\n" +
               "教師信号データの " + Number(static_cast<int>(lookup.row)) + " 行目の値 " +
               FormatValue(m.MatrixTeachLayer[n]) + " です。";
    case Outcome::NoStudyData: text += "学習データが読み込まれていないので空欄です。"; break;
    case Outcome::NoTeachData: text += "教師信号データが読み込まれていないので空欄です。"; break;
    case Outcome::RowCountsDiffer: text += "学習データと教師信号データの行数が異なるので空欄です。"; break;
    case Outcome::NoMatchingRow: text += "今の入力と一致する学習データの行がないので空欄です。"; break;
    }
    // A blank cell still has a value behind it in the teach layer, so the text names it.
    return text + "\n学習に使われる教師信号の値は " + FormatValue(m.MatrixTeachLayer[n]) +
           " です。\nクリックするかスペースキーを押すと 1 と 0 が切り替わります。";
}

std::string ExplainWeight(WeightLink link, int receiving, int sending, double value, std::optional<double> before) {
    const bool inputHidden = link == WeightLink::InputHidden;
    std::string text = std::string(inputHidden ? "入力層" : "中間層") + "のニューロン " + Number(sending) + " から" +
                       (inputHidden ? "中間層" : "出力層") + "のニューロン " + Number(receiving) + " への重み\n";
    text += "値 " + FormatValue(value) + "\n";
    // Must come before the lines below, which dereference before.
    if (!before) return text + "前回の表示にはなかった重みです。";
    // Compares the full doubles, so a change too small for the shown decimals still counts as one.
    if (*before == value) return text + "前回の表示から変わっていません。";
    return text + "前回の表示からの変化 " + SignedValue(value - *before) + "（前回 " + FormatValue(*before) + "）";
}

std::string ExplainDataCell(bool study, std::string_view file, int row, int column) {
    std::string text = study ? "学習データ" : "教師信号データ";
    if (!file.empty()) text += "（ファイル " + std::string(file) + "）";
    return text + "\n" + Number(row) + " 行目、" + Number(column) + " 列目";
}

std::string ColourLegend() {
    // Fixed text that has to match the bands of ValueColor. The two sides are not mirror images:
    // 0.9 has the second darkest red, but -0.9 already the darkest blue.
    return "セルの色は値を表します。\n"
           "1 以上: いちばん濃い赤\n"
           "0.8 以上 1 未満: 濃い赤\n"
           "0.6 以上 0.8 未満: 中くらいの赤\n"
           "0.4 以上 0.6 未満: 薄い赤\n"
           "0.2 以上 0.4 未満: ごく薄い赤\n"
           "0 より大きく 0.2 未満: いちばん薄い赤\n"
           "0: 白\n"
           "-0.2 以上 0 未満: いちばん薄い青\n"
           "-0.4 以上 -0.2 未満: 薄い青\n"
           "-0.6 以上 -0.4 未満: 中くらいの青\n"
           "-0.8 以上 -0.6 未満: 濃い青\n"
           "-0.8 未満: いちばん濃い青\n"
           "色のないセルには値がありません。";
}

}  // namespace kalimora
