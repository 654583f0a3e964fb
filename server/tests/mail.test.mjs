// Sign-in codes through an SMTP relay: delivered to the address, usable once,
// never printed; a refused delivery is an error the user may retry at once.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { startServer, stopAll, newAddress } from './harness.mjs';

/** A minimal SMTP relay on loopback that records each message; `refuse` makes it reject recipients. */
async function startRelay() {
  const relay = { messages: [], logins: [], refuse: false };
  const server = net.createServer((socket) => {
    socket.setEncoding('utf8');
    let buffer = '';
    let inData = false;
    let awaitingCredentials = false;
    let message = { from: '', to: [], data: '' };
    const reply = (line) => socket.write(`${line}\r\n`);
    reply('220 relay.test ESMTP');
    socket.on('data', (chunk) => {
      buffer += chunk;
      for (;;) {
        if (inData) {
          const end = buffer.indexOf('\r\n.\r\n');
          if (end < 0) return;
          message.data = buffer.slice(0, end);
          buffer = buffer.slice(end + 5);
          inData = false;
          relay.messages.push(message);
          message = { from: '', to: [], data: '' };
          reply('250 queued');
          continue;
        }
        const nl = buffer.indexOf('\r\n');
        if (nl < 0) return;
        const line = buffer.slice(0, nl);
        buffer = buffer.slice(nl + 2);
        const verb = line.split(' ')[0].toUpperCase();
        if (awaitingCredentials) {
          awaitingCredentials = false;
          relay.logins.push(Buffer.from(line, 'base64').toString());
          reply('235 ok');
          continue;
        }
        if (verb === 'EHLO') reply('250-relay.test\r\n250 AUTH PLAIN');
        else if (verb === 'HELO') reply('250 relay.test');
        else if (verb === 'AUTH') {
          const initial = line.split(' ')[2];
          if (initial) {
            relay.logins.push(Buffer.from(initial, 'base64').toString());
            reply('235 ok');
          } else {
            awaitingCredentials = true;
            reply('334 ');
          }
        } else if (verb === 'MAIL') {
          message.from = line;
          reply('250 ok');
        } else if (verb === 'RCPT') {
          if (relay.refuse) reply('550 no such mailbox');
          else {
            message.to.push(line);
            reply('250 ok');
          }
        } else if (verb === 'DATA') {
          inData = true;
          reply('354 go on');
        } else if (verb === 'QUIT') {
          reply('221 bye');
          socket.end();
        } else reply('250 ok');
      }
    });
    socket.on('error', () => {});
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  relay.port = server.address().port;
  relay.close = () => new Promise((r) => server.close(r));
  return relay;
}

let relay;
after(async () => {
  await stopAll();
  await relay?.close();
});

test('codes travel through the relay, the password is never printed', async () => {
  relay = await startRelay();
  const password = 'relay-password-that-must-not-leak';
  const server = await startServer({
    devOutbox: undefined,
    extraArgs: [`--smtp-url=smtp://127.0.0.1:${relay.port}`, '--smtp-user=velliq', '--smtp-from=Velliq <codes@velliq.test>'],
    env: { VELLIQ_SERVER_SMTP_PASSWORD: password },
  });
  const client = server.client();
  const email = newAddress('mail');
  assert.equal((await client.auth.signInWithOtp({ email })).error, null);
  assert.equal(relay.messages.length, 1);
  const [mail] = relay.messages;
  assert.match(mail.to[0], new RegExp(`<${email.replace(/[.+]/g, '\\$&')}>`));
  assert.match(mail.from, /<codes@velliq\.test>/);
  assert.deepEqual(relay.logins, [`\0velliq\0${password}`]);
  const code = /sign-in code is (\d{6})/.exec(mail.data)?.[1];
  assert.ok(code, mail.data);

  const { data, error } = await client.auth.verifyOtp({ email, token: code, type: 'email' });
  assert.equal(error, null);
  assert.equal(data.user.email, email);
  assert.equal((await fetch(`${server.url}/_dev/outbox?email=${encodeURIComponent(email)}`)).status, 404);
  assert.ok(!server.output.includes(code), 'codes are not printed without the outbox');
  assert.ok(!server.output.includes(password));
  await server.stop();
});

test('a refused delivery answers 500 and does not hold the address back', async () => {
  const server = await startServer({ devOutbox: undefined, extraArgs: [`--smtp-url=smtp://127.0.0.1:${relay.port}`] });
  const client = server.client();
  const email = newAddress('bounce');
  relay.refuse = true;
  const failed = await client.auth.signInWithOtp({ email });
  assert.equal(failed.error?.status, 500);
  relay.refuse = false;
  assert.equal((await client.auth.signInWithOtp({ email })).error, null, 'no 60 s wait after a failed delivery');
  await server.stop();

  const nowhere = await startServer({ devOutbox: undefined });
  const res = await nowhere.client().auth.signInWithOtp({ email: newAddress('nowhere') });
  assert.equal(res.error?.status, 500, 'without a relay or outbox no code can be sent');
});
