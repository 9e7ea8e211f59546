// Random arithmetic and logical expressions against a small reference
// evaluator written here by precedence climbing: the compiled postfix form
// must group every text as the precedence table says.
#include "expr_fixture.h"
#include "vcdx/codes.h"

#include <cmath>
#include <random>

namespace vcdx::test {
namespace {

// Precedence: .OR. 3, .AND. 4, NOT 5, comparisons 6, + - 7, * / % 8, ^ 9.
struct Reference {
    // Tokens of one generated text; pos is the index of the next unread token and only ever moves
    // forward.
    std::vector<std::string> tokens;
    std::size_t pos = 0;

    // Only NaN is replaced, by 0; infinities from ^ or * pass through unchanged.
    static double finite(double v) { return std::isnan(v) ? 0 : v; }

    // Any token that is not a binary operator, including ")" and ".NOT.", gets -1, and that ends
    // the loop in parse.
    static int precedence(const std::string& op) {
        if (op == ".OR.") return 3;
        if (op == ".AND.") return 4;
        if (op == "=" || op == "#" || op == "<" || op == ">" || op == "<=" || op == ">=") return 6;
        if (op == "+" || op == "-") return 7;
        if (op == "*" || op == "/" || op == "%") return 8;
        if (op == "^") return 9;
        return -1;
    }

    double primary() {
        const std::string t = tokens[pos++];
        // Inside parentheses parsing restarts at level 0, so every operator is allowed there; the
        // ")" left at pos is then skipped, since Generator always closes what it opens.
        if (t == "(") {
            const double v = parse(0);
            ++pos; // ")"
            return v;
        }
        // The operand is parsed at level 6, so comparisons and arithmetic fall under NOT but .AND.
        // and .OR. end it: ".NOT. 2 > 1 .AND. .T." gives NOT(2 > 1) = 0, then 0 .AND. 1 = 0.
        if (t == ".NOT.") return parse(6) == 0;
        if (t == ".T.") return 1;
        if (t == ".F.") return 0;
        // Generator only produces the digits 1 to 9 here.
        return std::stod(t);
    }

    // Logical and comparison operators yield 1 or 0; the last line handles "^", the only operator
    // left.
    double apply(const std::string& op, double a, double b) {
        if (op == ".OR.") return a != 0 || b != 0;
        if (op == ".AND.") return a != 0 && b != 0;
        if (op == "=") return a == b;
        if (op == "#") return a != b;
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        if (op == "+") return finite(a + b);
        if (op == "-") return finite(a - b);
        if (op == "*") return finite(a * b);
        // Division or remainder by zero yields 0 rather than an infinity or NaN.
        if (op == "/") return b == 0 ? 0 : finite(a / b);
        if (op == "%") return b == 0 ? 0 : finite(std::fmod(a, b));
        return finite(std::pow(a, b));
    }

    // Precedence climbing, traced on "2 ^ 3 ^ 2": left = 2; the first ^ parses its right side at
    // level 10, which takes only 3 and stops at the second ^, so left = 8; the loop then applies ^
    // 2 and returns 64.
    double parse(int minPrecedence) {
        double left = primary();
        while (pos < tokens.size()) {
            const std::string op = tokens[pos];
            const int p = precedence(op);
            if (p < 0 || p < minPrecedence) break;
            ++pos;
            const double right = parse(p + 1); // equal precedence groups from the left
            left = apply(op, left, right);
        }
        return left;
    }
};

class Generator {
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    void number(int depth, std::vector<std::string>& out) {
        // At depth 0 or below only a digit is produced, which ends the recursion; otherwise each
        // pick has a quarter chance, and picks 1 and 2 both make a binary operation.
        const int pick = depth <= 0 ? 0 : static_cast<int>(m_random() % 4);
        if (pick == 0) {
            out.push_back(std::to_string(1 + m_random() % 9));
        } else if (pick == 3) {
            out.push_back("(");
            number(depth - 1, out);
            out.push_back(")");
        } else {
            static const char* ops[] = {"+", "-", "*", "/", "%", "^"};
            number(depth - 1, out);
            out.push_back(ops[m_random() % 6]);
            number(depth - 1, out);
        }
    }

    void logical(int depth, std::vector<std::string>& out) {
        // At depth 0 only a literal or a comparison can be chosen, and neither recurses through
        // logical.
        const int pick = depth <= 0 ? static_cast<int>(m_random() % 2) : static_cast<int>(m_random() % 6);
        static const char* comparisons[] = {"=", "#", "<", ">", "<=", ">="};
        switch (pick) {
        case 0: out.push_back(m_random() % 2 ? ".T." : ".F."); break;
        case 1:
            // Comparison operands are numbers of depth 1: a digit, a parenthesised digit, or one
            // binary operation on two digits.
            number(1, out);
            out.push_back(comparisons[m_random() % 6]);
            number(1, out);
            break;
        case 2:
            out.push_back(".NOT.");
            logical(depth - 1, out);
            break;
        case 3:
            out.push_back("(");
            logical(depth - 1, out);
            out.push_back(")");
            break;
        default:
            logical(depth - 1, out);
            out.push_back(pick == 4 ? ".AND." : ".OR.");
            logical(depth - 1, out);
            break;
        }
    }

private:
    // The fixed seed makes every run generate the same texts.
    std::mt19937 m_random;
};

TEST_F(ExprTest, RandomTextsGroupByPrecedence) {
    Generator gen(20261212);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::string> tokens;
        // Even iterations test logical texts and odd ones numeric texts, 1500 of each.
        const bool logical = i % 2 == 0;
        if (logical) gen.logical(4, tokens);
        else gen.number(4, tokens);
        std::string text;
        // Spaces between tokens keep them apart for the scanner; the trailing space is part of the
        // text.
        for (const std::string& t : tokens) text += t + " ";
        SCOPED_TRACE(text);
        Reference ref{tokens};
        const double expected = ref.parse(0);
        const std::string got = eval(text);
        if (got == "!7000") continue; // more than 18 values stacked: a limit, not a grouping
        // The result type follows from the generator that built the text, so show formats the
        // reference value the way eval formats the engine's.
        const expr::Value v{nullptr, expected, 0, logical ? expr::kLogical : expr::kNumber};
        ASSERT_EQ(got, show(v));
        ++compared;
    }
    EXPECT_GT(compared, 2500); // the limit must not hide most cases
}

}  // namespace
}  // namespace vcdx::test
