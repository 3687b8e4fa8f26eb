// Draws the page's trends with dygraphs from the data the console wrote
// into it: one chart per variable, a series per element, bits as steps on
// lanes of their own, not-fresh stretches shaded and writes as red lines.
// When every chart is drawn, each figure tells its rows and points and the
// body the time it took, for the tests and the benchmark.
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("qx-chart-data").textContent);
  var colours = ["#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#ff7f0e"];
  var shades = { "stale": "rgba(255, 140, 0, 0.35)", "never read": "rgba(120, 120, 120, 0.35)" };
  var laneHeight = 1.6;
  var started = performance.now();
  var drawn = 0;

  function finished() {
    drawn += 1;
    if (drawn === data.trends.length) {
      document.body.setAttribute("data-render-ms", String(Math.round(performance.now() - started)));
      document.body.setAttribute("data-rendered", "yes");
    }
  }

  function underlay(trend) {
    return function (ctx, area, g) {
      trend.marks.forEach(function (mark) {
        var x0 = g.toDomXCoord(mark[0]);
        var x1 = g.toDomXCoord(mark[1]);
        ctx.fillStyle = shades[mark[2]];
        ctx.fillRect(x0, area.y, Math.max(2, x1 - x0), area.h);
      });
      ctx.font = "11px sans-serif";
      trend.writes.forEach(function (write) {
        var x = g.toDomXCoord(write[0]);
        ctx.fillStyle = "#d00";
        ctx.fillRect(x - 1, area.y, 2, area.h);
        ctx.fillText(write[1], x + 4, area.y + 11);
      });
    };
  }

  // Bits of a variable of several: each on a lane of its own, off at its
  // foot and on 1 above, named on the axis between the two.
  function laneOptions(trend, options) {
    var series = trend.labels.length - 1;
    options.valueRange = [-0.3, series * laneHeight - 0.3];
    options.axes.y = {
      axisLabelWidth: 70,
      ticker: function () {
        var ticks = [];
        for (var k = 1; k <= series; ++k)
          ticks.push({ v: (series - k) * laneHeight + 0.5, label: trend.labels[k] });
        return ticks;
      },
      valueFormatter: function (y, opts, name, g, row, column) {
        var value = trend.rows[row] ? trend.rows[row][column] : null;
        return value === null ? "-" : String(value);
      }
    };
  }

  function draw(trend, index) {
    var figure = document.getElementById("trend-" + index);
    var plot = figure.querySelector(".plot");
    var series = trend.labels.length - 1;
    var lanes = trend.steps && series > 1;
    var points = 0;
    var rows = trend.rows.map(function (r) {
      var row = [new Date(r[0])];
      for (var k = 1; k <= series; ++k) {
        if (r[k] !== null)
          points += 1;
        row.push(r[k] === null ? null : lanes ? (series - k) * laneHeight + r[k] : r[k]);
      }
      return row;
    });
    figure.setAttribute("data-rows", String(rows.length));
    figure.setAttribute("data-points", String(points));
    if (rows.length === 0) {
      plot.className += " empty";
      plot.textContent = "no rows";
      finished();
      return;
    }
    var options = {
      labels: trend.labels,
      labelsUTC: true,
      stepPlot: trend.steps,
      connectSeparatedPoints: false,
      drawPoints: rows.length < 60,
      colors: trend.labels.slice(1).map(function (label, k) { return colours[k % colours.length]; }),
      strokeWidth: 1.5,
      legend: "always",
      labelsSeparateLines: false,
      dateWindow: data.to > data.from ? [data.from, data.to] : null,
      axes: { x: { axisLabelWidth: 80 }, y: { axisLabelWidth: 70 } },
      underlayCallback: underlay(trend),
      drawCallback: function (g, initial) {
        if (initial) {
          figure.setAttribute("data-drawn", "yes");
          finished();
        }
      }
    };
    if (points === 0)
      options.valueRange = [0, 1];
    if (lanes)
      laneOptions(trend, options);
    new Dygraph(plot, rows, options);
  }

  data.trends.forEach(draw);
  if (data.trends.length === 0)
    finished();

  // A live page reloads every few seconds: it comes back where it was
  // scrolled to (storage a browser may refuse is done without).
  try {
    var key = "qx-chart-scroll:" + location.pathname;
    var kept = sessionStorage.getItem(key);
    if (kept !== null)
      window.scrollTo(0, Number(kept));
    window.addEventListener("scroll", function () { sessionStorage.setItem(key, String(window.scrollY)); });
  } catch (refused) {
  }
})();
