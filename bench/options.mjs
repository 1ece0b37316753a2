// The benchmarks' command line. Every benchmark takes `--quick`, its small size (a few runs, a
// small book), with which CI sees that it still runs and prints its figures; an option given
// on the command line wins over either size.
import { parseArgs } from 'node:util';

// `sizes` holds each option's default at full size and at the quick one, as strings.
export function benchOptions(sizes) {
  const options = { quick: { type: 'boolean', default: false } };
  for (const name of Object.keys(sizes)) options[name] = { type: 'string' };
  const { values } = parseArgs({ options });
  const size = values.quick ? 'quick' : 'full';
  const chosen = Object.fromEntries(Object.entries(sizes).map(([name, defaults]) => [name, values[name] ?? defaults[size]]));
  return { ...chosen, quick: values.quick };
}
