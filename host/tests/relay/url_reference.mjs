// The URL Standard's answer for each address: reads a JSON array of texts on standard
// input and prints a JSON array holding, for each, its serialisation or null when the
// parser fails.
const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const inputs = JSON.parse(Buffer.concat(chunks).toString('utf8'));
process.stdout.write(JSON.stringify(inputs.map((input) => {
  try { return new URL(input).href; } catch { return null; }
})));
