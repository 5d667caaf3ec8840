// 3-D view benchmark, run by hand in Debian's chromium with its software
// WebGL (SwiftShader): 96 fixtures of which 48 moving heads with beams, and
// 2,000 LEDs. Goal: 60 frames per second.
//   cd ui && node ../bench/ui/stage3d.mjs [frames]
// Two more runs show what the rasterising costs: without multisampling, then
// also without the 24 spot lights that every lit surface's pixels add up.
// "work" is the frame's own time (scene update and draw calls); "interval"
// the time between frames, which includes the rasterising that the GPU
// process does for them.
import { bundlePage, inBrowser, ms } from './pageBench.mjs';

const frames = Number(process.argv[2] ?? 300);
const { js } = await bundlePage('stage3d.tsx');

await inBrowser(async (page) => {
  await page.setContent('<!doctype html><html><body style="margin:0;background:#08080c"><div id="stage" style="position:relative;width:960px;height:540px"></div></body></html>');
  await page.addScriptTag({ content: js });
  const renderer = await page.evaluate(() => {
    const g = document.createElement('canvas').getContext('webgl2');
    const info = g && g.getExtension('WEBGL_debug_renderer_info');
    return info ? g.getParameter(info.UNMASKED_RENDERER_WEBGL) : 'unknown';
  });
  console.log(`3-D view, 96 fixtures (48 moving heads), 2000 LEDs, 960 × 540, on ${renderer}`);
  const runs = [
    ['as shipped (multisampled, 24 spot lights)', true, 24],
    ['without multisampling', false, 24],
    ['without multisampling or spot lights', false, 0],
  ];
  for (const [label, antialias, spotLights] of runs) {
    const r = await page.evaluate(([n, a, l]) => window.runBench(n, a, l), [frames, antialias, spotLights]);
    console.log(`  ${label}, ${r.frames} frames`);
    console.log(`    frame work: median ${ms(r.work.median)}, p95 ${ms(r.work.p95)}`);
    console.log(`    frame interval: median ${ms(r.interval.median)} (${(1000 / r.interval.median).toFixed(1)} fps), p95 ${ms(r.interval.p95)}   (goal: 16.7 ms, 60 fps)`);
  }
});
