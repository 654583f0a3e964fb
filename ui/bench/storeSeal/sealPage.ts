import { runSealBench } from './sealBench';

(window as unknown as { velliqSealBench: typeof runSealBench }).velliqSealBench = runSealBench;
