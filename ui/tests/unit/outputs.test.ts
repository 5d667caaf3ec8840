import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import {
  artnetUniverseText, fromFoundNode, ipFieldBad, isReachable, keptSelection, needsRouteAdvice, newNode, nodeAddressLine, readIpv4,
  suggestAddress, usbListLine,
} from '../../src/model/artnet';
import type { ArtNetConfig, NetworkInterface, NodeConfig } from '../../src/api/types';
import { setApi } from '../../src/stores/client';
import { SAVE_DELAY_MS, useOutputsStore } from '../../src/stores/outputsStore';

const node = (over: Partial<NodeConfig>): NodeConfig => ({
  id: 'n', name: 'N', enabled: true, mode: 'unicast', ip: '', broadcast: '', universeStart: 1, universeCount: 1, artnetStart: 0, port: 6454, ...over,
});
const lan: NetworkInterface[] = [{ name: 'eth0', ip: '2.0.0.1', netmask: '255.0.0.0', broadcast: '2.255.255.255' }];

describe('Art-Net addressing', () => {
  it.each([
    [0, '0 (Net 0 · Sub-Net 0 · Univ. 0)'],
    [300, '300 (Net 1 · Sub-Net 2 · Univ. 12)'],
    [32767, '32767 (Net 127 · Sub-Net 15 · Univ. 15)'],
  ])('universe text of %i', (n, want) => {
    expect(artnetUniverseText(n)).toBe(want);
  });

  it.each([
    ['2.0.0.10', 0x0200000a],
    [' 10.1.2.3 ', 0x0a010203],
    ['192.168..5', 0xc0a80005],
    ['255.255.255.255', 0xffffffff],
    ['1.2.3', null],
    ['1.2.3.256', null],
    ['1.2.3.x', null],
    ['1.2.3.4.5', null],
  ])('reads %j as IPv4', (text, want) => {
    expect(readIpv4(text)).toBe(want);
  });

  it.each([
    ['', false],
    ['2.0.0.10', false],
    ['2.0.0', true],
    ['2.0.0.1000', true],
    ['a.b.c.d', true],
  ])('marks the IP field for %j: %s', (text, want) => {
    expect(ipFieldBad(text)).toBe(want);
  });

  it.each([
    ['192.168.0.50', lan, [], { ip: '192.168.0.20', mask: '255.255.255.0' }],
    ['192.168.0.50', lan, ['192.168.0.20', '192.168.0.21'], { ip: '192.168.0.22', mask: '255.255.255.0' }],
    ['2.0.0.50', [], [], { ip: '2.0.0.20', mask: '255.0.0.0' }],
    ['10.5.6.20', [], [], { ip: '10.0.0.20', mask: '255.0.0.0' }],
    ['192.168.0.20', [], [], { ip: '192.168.0.21', mask: '255.255.255.0' }],
  ])('suggests an address for a node at %s', (ip, ifs, taken, want) => {
    expect(needsRouteAdvice(ip, ifs)).toBe(true);
    expect(suggestAddress(ip, [...taken, ...ifs.map((i) => i.ip)])).toEqual(want);
  });

  it('gives no advice for loopback, a reachable node or an unreadable address', () => {
    expect(needsRouteAdvice('127.0.0.1', [])).toBe(false);
    expect(needsRouteAdvice('2.0.0.50', lan)).toBe(false);
    expect(needsRouteAdvice('2.0.0', [])).toBe(false);
    expect(isReachable('2.200.0.1', lan)).toBe(true);
    expect(isReachable('10.0.0.1', lan)).toBe(false);
  });

  it.each([
    ['after nodes covering 1–2 and 3–21', [node({ universeStart: 1, universeCount: 2 }), node({ universeStart: 3, universeCount: 19 })], 22],
    ['after a node ending at 64', [node({ universeStart: 60, universeCount: 5 })], 64],
    ['without nodes', [], 1],
  ])('a new node starts %s at %i', (_l, nodes, want) => {
    const n = newNode(nodes, 1234);
    expect(n).toEqual({ ...node({ universeStart: want }), id: 'boitier-1234', name: 'Nouveau boîtier' });
  });

  it('uses a found node: unicast to its IP, Art-Net from its lowest output', () => {
    expect(fromFoundNode({ ip: '2.0.0.9', shortName: '', longName: '', outputs: [3, 1] })).toEqual({ mode: 'unicast', ip: '2.0.0.9', artnetStart: 1 });
    expect(fromFoundNode({ ip: '2.0.0.9', shortName: '', longName: '', outputs: [] })).toEqual({ mode: 'unicast', ip: '2.0.0.9' });
  });

  it('writes the list lines', () => {
    expect(nodeAddressLine(node({ ip: ' 2.0.0.9 ', universeStart: 3, universeCount: 19 }))).toBe('2.0.0.9 · univers 3–21');
    expect(nodeAddressLine(node({ mode: 'broadcast', universeStart: 5 }))).toBe('diffusion · univers 5');
    expect(nodeAddressLine(node({}))).toBe('pas d\'adresse · univers 1');
    const usb = { enabled: true, port: '', kind: 'auto' as const, universe: 2 };
    expect(usbListLine({ ...usb, enabled: false }, undefined)).toBe('désactivé');
    expect(usbListLine(usb, { state: 'sending', message: '', port: 'x', kind: 'pro', fps: 40 })).toBe('Enttec Pro · univers 2');
    expect(usbListLine(usb, { state: 'sending', message: '', port: 'x', kind: null, fps: 40 })).toBe('détection · univers 2');
    expect(usbListLine(usb, { state: 'error', message: '', port: null, kind: null, fps: 0 })).toBe('erreur');
    expect(usbListLine(usb, { state: 'unconfigured', message: '', port: null, kind: null, fps: 0 })).toBe('pas branché');
  });

  it('keeps the selection only while it exists', () => {
    const c: ArtNetConfig = { nodes: [node({ id: 'a' }), node({ id: 'b' })], fps: 40, usb: { enabled: true, port: '', kind: 'auto', universe: 1 } };
    expect(keptSelection(c, 'usb')).toBe('usb');
    expect(keptSelection(c, 'b')).toBe('b');
    expect(keptSelection(c, 'gone')).toBe('a');
    expect(keptSelection({ ...c, nodes: [] }, null)).toBeNull();
  });
});

describe('outputs store', () => {
  const initial = useOutputsStore.getState();
  const base: ArtNetConfig = {
    nodes: [node({ id: 'lumieres', name: 'Lumières', universeCount: 2 }), node({ id: 'tubes', name: 'Tubes LED', universeStart: 3, universeCount: 19 })],
    fps: 40,
    usb: { enabled: true, port: '', kind: 'auto', universe: 1 },
  };
  let rec = recordingClient();
  beforeEach(() => {
    vi.useFakeTimers();
    rec = recordingClient({ getArtnetConfig: base, setArtnetConfig: [] });
    setApi(rec.client);
    useOutputsStore.setState({ ...initial }, true);
  });
  afterEach(() => vi.useRealTimers());
  const out = () => useOutputsStore.getState();
  const saved = () => rec.of('setArtnetConfig').map((c) => c.args[0] as ArtNetConfig);

  it('loads the settings and selects the first node', async () => {
    await out().load();
    expect(out().config).toEqual(base);
    expect(out().selection).toBe('lumieres');
  });

  it.each([
    ['one key', [0], 1],
    ['keys 100 ms apart', [0, 100, 100, 100], 1],
    ['a pause of 300 ms between two bursts', [0, 100, 300, 100], 2],
    ['a pause just under 300 ms', [0, 299, 299], 1],
  ])('typing a name with %s saves once per pause', async (_l, gaps, saves) => {
    await out().load();
    let name = 'L';
    for (const gap of gaps) {
      await vi.advanceTimersByTimeAsync(gap);
      name += 'x';
      out().editShownNode({ name });
    }
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(saved().length).toBe(saves - 1);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved().length).toBe(saves);
    expect(saved().at(-1)!.nodes[0].name).toBe(name);
  });

  it('keeps the edits and shows the refusal; the next accepted save clears it and shows the warnings', async () => {
    await out().load();
    rec.answer('setArtnetConfig', new Error('Chaque boîtier doit avoir un nom'));
    out().editShownNode({ name: ' ' });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(out().error).toBe('Chaque boîtier doit avoir un nom');
    expect(out().config!.nodes[0].name).toBe(' ');
    rec.answer('setArtnetConfig', ['« Lumières » et « Tubes LED » reçoivent les mêmes univers du logiciel']);
    out().editShownNode({ name: 'Lumières', universeCount: 5 });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(out().error).toBeNull();
    expect(out().warnings).toEqual(['« Lumières » et « Tubes LED » reçoivent les mêmes univers du logiciel']);
  });

  it('does not let a reading of the settings undo edits still waiting to be saved', async () => {
    await out().load();
    out().setFps(25);
    await out().load();
    expect(out().config!.fps).toBe(25);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(saved().map((c) => c.fps)).toEqual([25]);
  });

  it('does not let a slow reading undo edits already saved since it left', async () => {
    await out().load();
    // The opening's reading answers late, after a node was added, typed and saved.
    let answer: (c: ArtNetConfig) => void = () => {};
    rec.answer('getArtnetConfig', () => new Promise<ArtNetConfig>((ok) => (answer = ok)));
    const reading = out().load();
    out().addNode();
    out().editShownNode({ name: 'Scène' });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(saved().at(-1)!.nodes.at(-1)!.name).toBe('Scène');
    answer(base);
    await reading;
    expect(out().config!.nodes.map((n) => n.name)).toEqual(['Lumières', 'Tubes LED', 'Scène']);
    out().editShownNode({ ip: '127.0.0.9' });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(saved().at(-1)!.nodes.at(-1)).toMatchObject({ name: 'Scène', ip: '127.0.0.9' });
  });

  it('adds, edits and deletes nodes, stopping the test of a deleted one', async () => {
    await out().load();
    vi.setSystemTime(5000);
    out().addNode();
    expect(out().selection).toBe('boitier-5000');
    expect(out().config!.nodes.at(-1)!.universeStart).toBe(22);
    out().useFoundNode({ ip: '2.0.0.9', shortName: 'X', longName: '', outputs: [7, 4] });
    out().editUsb({ universe: 3 });
    out().select('usb');
    out().editShownNode({ name: 'ignored while USB is shown' });
    out().select('boitier-5000');
    out().deleteShownNode();
    expect(rec.of('setTest').map((c) => c.args)).toEqual([['boitier-5000', null]]);
    expect(out().selection).toBe('lumieres');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(saved()).toEqual([{ ...base, usb: { ...base.usb, universe: 3 } }]);
  });

  it('searches: discover at once, the nodes heard 1.5 s later', async () => {
    const found = [{ ip: '127.0.0.2', shortName: 'Node', longName: '', outputs: [0] }];
    rec.answer('artnetDiscover', []);
    rec.answer('artnetNodes', found);
    out().search();
    expect(out().searching).toBe(true);
    await vi.advanceTimersByTimeAsync(1499);
    expect(rec.of('artnetNodes')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(out().found).toEqual(found);
    expect(out().searching).toBe(false);
  });

  it('a running pattern clicked again stops', () => {
    out().toggleTest('a', 'rgb', null);
    out().toggleTest('a', 'rgb', 'rgb');
    out().toggleTest('a', 'white', 'rgb');
    expect(rec.of('setTest').map((c) => c.args)).toEqual([['a', 'rgb'], ['a', null], ['a', 'white']]);
  });
});
