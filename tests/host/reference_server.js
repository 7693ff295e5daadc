// The reference for the framing differential: Node's own HTTP server, whose
// parser is llhttp, with its defaults but for the head's limit (the first
// argument, in bytes). Every request it takes is answered once its body is
// read, with 200 and the target in the body; it prints the port it listens
// on, on 127.0.0.1.
'use strict';
const http = require('http');

const maxHeaderSize = Number(process.argv[2]);
const server = http.createServer({ maxHeaderSize }, (request, response) => {
  let length = 0;
  request.on('data', (chunk) => {
    length += chunk.length;
  });
  request.on('end', () => {
    const body = `target=${request.url}\nbody_length=${length}\n`;
    response.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': Buffer.byteLength(body) });
    response.end(body);
  });
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
