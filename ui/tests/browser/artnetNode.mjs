// A loopback Art-Net node for the browser tests: it binds the Art-Net port on
// its own address and hands the test every ArtDmx (universe and data) and
// every ArtPoll (with a way to answer its sender).
import dgram from 'node:dgram';

export const ARTNET_ID = Buffer.from('Art-Net\0', 'latin1');

export function startArtnetNode(ip, { onDmx = () => {}, onPoll } = {}) {
  const socket = dgram.createSocket({ type: 'udp4', reuseAddr: true });
  socket.on('message', (m, from) => {
    if (m.length < 12 || !m.subarray(0, 8).equals(ARTNET_ID)) return;
    const op = m.readUInt16LE(8);
    if (op === 0x5000 && m.length >= 18) onDmx(m[14] | (m[15] << 8), m.subarray(18, 18 + m.readUInt16BE(16)));
    else if (op === 0x2000 && onPoll) onPoll((reply) => socket.send(reply, from.port, from.address));
  });
  return new Promise((ok, fail) => {
    socket.once('error', fail);
    socket.bind(6454, ip, () => ok({ close: () => new Promise((done) => socket.close(done)) }));
  });
}
