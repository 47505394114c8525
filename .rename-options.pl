# The engine's option fields became one TOptions value, TEngine::FOptions (src/settings/options.h).
# Apply to C++ sources that use the old names:  perl -pi .rename-options.pl FILES...
# The order matters: the runner's fields go before the runner itself.
s/\bFJobRunner\.Kind\b/FOptions.JobRunner/g;
s/\bFJobRunner\.SlurmOptions\b/FOptions.SlurmOptions/g;
s/\bFJobRunner\./JobRunner()./g;
s/\bFFeedWriter->FeedWWWDomain\b/FOptions.FeedDomain/g;
s/\bFFeedWriter->FeedWWWRootDir\b/FOptions.FeedRootDir/g;
s/\bFAddVideosToiTunes\b/FOptions.AddToMediaLibrary/g;
s/\bFUpdateiPodAfterQueue\b/FOptions.UpdateIPodAfterQueue/g;
s/\bFiPVManagementEnabled\b/FOptions.ManageEpisodes/g;
s/\bFNoDuplicatesAllowed\b/FOptions.NoDuplicates/g;
s/\bFLoggingEnabled\b/FOptions.Logging/g;
s/\bFLimitTranscodeTime\b/FOptions.LimitTranscodeTime/g;
s/\bFFromTimeLimit\b/FOptions.FromTime/g;
s/\bFToTimeLimit\b/FOptions.ToTime/g;
s/\bFScanSourcesDelay\b/FOptions.ScanIntervalMinutes/g;
s/\bFRecordingQuietSeconds\b/FOptions.RecordingQuietSeconds/g;
s/\bFFFMPEGThreadPriority\b/FOptions.EncoderPriority/g;
s/\bFMaxCommercialPercent\b/FOptions.MaxCommercialPercent/g;
s/\bFMaxParallelJobs\b/FOptions.MaxParallelJobs/g;
s/\bFPreprocessorTimeLimit\b/FOptions.PreprocessorTimeLimit/g;
s/\bFShowStartupWizard\b/FOptions.ShowStartupWizard/g;
s/\bFRememberTranscoding\b/FOptions.RememberTranscoding/g;
s/\bFServe\b/FOptions.Serve/g;
s/\bTEngine::DefaultPreprocessorTimeLimit\b/DefaultPreprocessorTimeLimit/g;
