# The tool's output on the samples against the truth the generators wrote
# (scripts/make_samples.sh), for scripts/demo.sh and ctest samples_tool.
# Source this file; each check_* OUT TRUTH prints one line saying how close
# the output came and returns 1 when it is farther than a working build
# gets.

# Boxes as left, top, right, bottom: the area of their intersection over
# that of their union.
sample_iou_awk='
  function sample_iou(l1, t1, r1, b1, l2, t2, r2, b2,   w, h, inter) {
    w = (r1 < r2 ? r1 : r2) - (l1 > l2 ? l1 : l2)
    h = (b1 < b2 ? b1 : b2) - (t1 > t2 ? t1 : t2)
    inter = (w > 0 && h > 0) ? w * h : 0
    return inter / ((r1 - l1) * (b1 - t1) + (r2 - l2) * (b2 - t2) - inter)
  }'

# track_start_box TRUTH: frame 0's box of target 0 as `vistrel track --box`
# takes it, L,T,R,B.
track_start_box() {
  awk -F '\t' '$1 == 0 && $2 == 0 { printf "%s,%s,%s,%s", $3, $4, $5, $6 }' "$1"
}

# check_scan OUT EXPECTED: every line of `vistrel scan` (with or without
# --time) names an image of EXPECTED and gives its format and text.
check_scan() {
  awk -F '\t' -v truth="$2" '
    NR == FNR { want[$1] = $2 "\t" $3; next }
    {
      name = $1; sub(/.*\//, "", name)
      n++
      if (name in want && want[name] == $2 "\t" $3) good++
      else print "scan: " $1 " gives " $2 " \"" $3 "\", not what " truth " says"
    }
    END {
      printf "scan: %d of %d images give the format and text of %s\n", good, n, truth
      exit (n > 0 && good == n) ? 0 : 1
    }' "$2" "$1"
}

# check_track OUT TRUTH: a line for every frame and target of TRUTH
# (INDEX TARGET L T R B), each visible, the boxes overlapping the true ones
# by a mean IoU of at least 0.8 and nowhere less than 0.5.
check_track() {
  awk -F '\t' -v truth="$2" "$sample_iou_awk"'
    NR == FNR { box[$1 "\t" $2] = $3 "\t" $4 "\t" $5 "\t" $6; frames++; next }
    {
      key = $1 "\t" $2
      if (!(key in box)) { print "track: no true box for frame " $1 ", target " $2; bad = 1; next }
      split(box[key], t, "\t")
      iou = sample_iou($3, $4, $5, $6, t[1], t[2], t[3], t[4])
      sum += iou; n++
      if (n == 1 || iou < lowest) lowest = iou
      visible += ($8 == 1)
    }
    END {
      if (n == 0) { print "track: no lines"; exit 1 }
      printf "track: mean IoU %.3f with the true boxes of %s (lowest %.3f), visible in %d of %d lines\n",
        sum / n, truth, lowest, visible, n
      exit (bad || n != frames || visible != n || sum / n < 0.8 || lowest < 0.5) ? 1 : 0
    }' "$2" "$1"
}

# check_gyro OUT TRUTH: a line for every frame of TRUTH (INDEX DX DY), each
# a shift within a pixel of the true one, with the rotation entries within
# 0.01 of the identity's and the last row 0 0 1.
check_gyro() {
  awk -F '\t' -v truth="$2" '
    function off(a, b) { return a > b ? a - b : b - a }
    NR == FNR { dx[$1] = $2; dy[$1] = $3; frames++; next }
    {
      n++
      if (!($1 in dx) || NF != 10) { print "gyro: no true motion for line " $0; bad = 1; next }
      e = off($4, dx[$1]); if (off($7, dy[$1]) > e) e = off($7, dy[$1])
      if (e > shift) shift = e
      r = off($2, 1); if (off($3, 0) > r) r = off($3, 0)
      if (off($5, 0) > r) r = off($5, 0); if (off($6, 1) > r) r = off($6, 1)
      if (r > turn) turn = r
      if ($8 != 0 || $9 != 0 || $10 != 1) { print "gyro: line " $1 " ends " $8 " " $9 " " $10; bad = 1 }
    }
    END {
      printf "gyro: %d of %d lines, each shift within %.2f px of %s, the rotation entries within %.4f of the identity\n",
        n, frames, shift, truth, turn
      exit (bad || n != frames || shift > 1 || turn > 0.01) ? 1 : 0
    }' "$2" "$1"
}

# check_gesture OUT TRUTH: the best (first) box of each image of TRUTH
# (IMAGE X Y W H) overlaps the drawn hand by an IoU of at least 0.5.
check_gesture() {
  awk -F '\t' -v truth="$2" "$sample_iou_awk"'
    NR == FNR { hand[$1] = $2 "\t" $3 "\t" $4 "\t" $5; images++; next }
    {
      name = $1; sub(/.*\//, "", name)
      if (!(name in hand)) { print "gesture: " $1 " is not in " truth; bad = 1; next }
      boxes[name] += (NF == 6)
      if (name in best) next
      best[name] = NF == 6 ? $2 "\t" $3 "\t" $4 "\t" $5 : ""
    }
    END {
      for (name in hand) {
        if (!(name in best) || best[name] == "") { print "gesture: no hand found in " name; bad = 1; continue }
        split(hand[name], t, "\t"); split(best[name], d, "\t")
        iou = sample_iou(d[1], d[2], d[1] + d[3], d[2] + d[4], t[1], t[2], t[1] + t[3], t[2] + t[4])
        printf "gesture: the best box in %s overlaps the hand of %s by IoU %.2f (%d box%s in all)\n",
          name, truth, iou, boxes[name], boxes[name] == 1 ? "" : "es"
        if (iou < 0.5) bad = 1
      }
      exit bad || images == 0
    }' "$2" "$1"
}
