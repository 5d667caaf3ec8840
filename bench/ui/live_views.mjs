// Live views benchmark, run by hand in Debian's chromium (headless, software
// rendering): the sky view redrawn for 256 fixtures of which 64 moving heads
// with beams (goal: median under 8 ms), and one frame of the LED front view
// for 10,000 LEDs (goal: median under 4 ms).
//   cd ui && node ../bench/ui/live_views.mjs [runs]
// The page is bundled with esbuild (vite's own) and loaded without a server.
import { bundlePage, inBrowser, ms } from './pageBench.mjs';

const runs = Number(process.argv[2] ?? 200);
const { js, css } = await bundlePage('liveViews.tsx');

await inBrowser(async (page) => {
  await page.setContent(
    `<!doctype html><html><head><style>${css}</style></head><body style="margin:0;background:#08080c">` +
      '<div id="sky" class="plan__view" style="width:960px;height:576px"></div>' +
      '<canvas id="leds" style="display:block;width:900px;height:500px"></canvas></body></html>',
  );
  await page.addScriptTag({ content: js });
  const r = await page.evaluate((n) => window.runBench(n), runs);
  console.log(`sky view, ${r.sky.fixtures} fixtures, ${r.sky.beams} beams drawn, ${r.sky.render.runs} redraws`);
  console.log(`  render and commit: median ${ms(r.sky.render.median)}, p95 ${ms(r.sky.render.p95)}   (goal: median < 8 ms)`);
  console.log(`  with style and layout: median ${ms(r.sky.renderAndLayout.median)}, p95 ${ms(r.sky.renderAndLayout.p95)}`);
  console.log(`LED front view, ${r.leds.leds} LEDs, ${r.leds.draw.runs} frames`);
  console.log(`  drawing: median ${ms(r.leds.draw.median)}, p95 ${ms(r.leds.draw.p95)}   (goal: median < 4 ms)`);
  console.log(`  with rasterising: median ${ms(r.leds.drawAndRaster.median)}, p95 ${ms(r.leds.drawAndRaster.p95)}`);
});
