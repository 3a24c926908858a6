// The edit distance with real penalty (ERP) between two uncertain trajectories a_1..a_n and
// b_1..b_m, and the warping path of its table.
//
// The table T has rows 0..n and columns 0..m; row 0 and column 0 are 0. Every other cell is the
// cheapest way to align a_1..a_i with b_1..b_j:
//
//   T[i][j] = min( T[i-1][j]   + d(a_i, gap),    a_i matched with the gap region ("up")
//                  T[i-1][j-1] + d(a_i, b_j),    a_i matched with b_j ("diagonal")
//                  T[i][j-1]   + d(gap, b_j) )   b_j matched with the gap region ("left")
//
// with d the region distance (-dfunc) and ties going to the earlier of the three, in that order. A
// gap sample (a slice without cells) costs nothing against anything. The distance is T[n][m]
// divided by the number of cells of the warping path, traced back from (n, m) to (1, 1).
//
// Worked example, n = m = 2, d(a_1, b_1) = 1, d(a_1, b_2) = 4, d(a_2, b_1) = 3, d(a_2, b_2) = 2 and
// every region 5 from the gap:
//
//          j=0   j=1            j=2
//   i=0     0     0              0
//   i=1     0   min(0+5,0+1,0+5)=1   min(0+5,0+4,1+5)=4
//   i=2     0   min(1+5,0+3,0+5)=3   min(4+5,1+2,3+5)=3
//
// T[2][2] = 3 through (1, 1) -> (2, 2): the path has 2 cells, so the distance is 3 / 2 = 1.5.
//
// Cost: O(n m) time for the table and O(n + m) for the path; the table takes (n + 1)(m + 1)
// doubles, one per thread, reused from call to call.
#ifndef UNTRA_DB_ERP_H
#define UNTRA_DB_ERP_H


namespace untra {

// Warping-path utilities of the ERP distance. The path runs from (i, j) back to (1, 1) and never
// enters row 0 or column 0. They are inline: the ERP distance traces one path per call.

// Rule 0 picks the cheapest of (i-1, j), (i-1, j-1), (i, j-1), ties going to the earlier one;
// rule 1 always (i, j-1), rule 2 always (i-1, j), any other rule (i-1, j-1). Returns the chosen
// cell's value.
inline double minimum_wpath(double** table, int i, int j, int* pi, int* pj, int rule) {
    int bi, bj;
    if (rule == 0) {
        bi = i - 1;
        bj = j;
        double best = table[i - 1][j];
        if (table[i - 1][j - 1] < best) {
            bj = j - 1;
            best = table[i - 1][j - 1];
        }
        if (table[i][j - 1] < best) {
            bi = i;
            bj = j - 1;
        }
    } else if (rule == 1) {
        bi = i;
        bj = j - 1;
    } else if (rule == 2) {
        bi = i - 1;
        bj = j;
    } else {
        bi = i - 1;
        bj = j - 1;
    }
    *pi = bi;
    *pj = bj;
    return table[bi][bj];
}

// Moves (i, j) one cell back along the path: left along row 1, up along column 1, elsewhere to the
// cell minimum_wpath chooses.
inline void find_prev(double** table, int* i, int* j, int rule) {
    if (*i == 1) {
        *j -= 1;
    } else if (*j == 1) {
        *i -= 1;
    } else {
        int pi, pj;
        minimum_wpath(table, *i, *j, &pi, &pj, rule);
        *i = pi;
        *j = pj;
    }
}

// The number of cells of the path from (i, j) to (1, 1), both included: the number of steps plus
// one, which is what a recursive trace with a shared counter yields.
inline int find_wpath(double** table, int i, int j, int rule) {
    int cells = 1;
    while (!(i == 1 && j == 1)) {
        find_prev(table, &i, &j, rule);
        ++cells;
    }
    return cells;
}

}  // namespace untra

#endif
