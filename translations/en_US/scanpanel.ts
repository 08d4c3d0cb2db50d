<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ScanPanel</name>
    <message>
        <source>使用说明</source>
        <translation>Instructions</translation>
    </message>
    <message>
        <source>切换扫描模式</source>
        <translation>Switch scan mode</translation>
    </message>
    <message>
        <source>包围盒裁剪</source>
        <translation>Bounding-Box Clipping</translation>
    </message>
    <message>
        <source>包围盒裁剪使用说明</source>
        <translation>Bounding-Box Clipping Instructions</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Expand</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>彩色扫描</source>
        <translation>Colour Scan</translation>
    </message>
    <message>
        <source>打开消除平面后，软件会计算采集到的点云数据，自动将其计算出的多余平面结构消除；如果您扫描的物体有较多平面结构，建议关闭此功能，避免消除有用的数据。</source>
        <translation>With plane removal on, the software examines the captured point cloud and removes the redundant planar structures it finds. If the object you scan has many planar structures, switch this off so that no useful data is removed.</translation>
    </message>
    <message>
        <source>扫描场景</source>
        <translation>Scan Scene</translation>
    </message>
    <message>
        <source>扫描对象</source>
        <translation>Scan Object</translation>
    </message>
    <message>
        <source>扫描模式</source>
        <translation>Scan Mode</translation>
    </message>
    <message>
        <source>扫描点云</source>
        <translation>Scan Point Cloud</translation>
    </message>
    <message>
        <source>扫描精度</source>
        <translation>Scan Accuracy</translation>
    </message>
    <message>
        <source>扫描精度包含：高精度、标准精度、高速。</source>
        <translation>Scan accuracy is one of: high accuracy, standard accuracy, high speed.</translation>
    </message>
    <message>
        <source>扫描采集距离 (mm)</source>
        <translation>Capture Distance (mm)</translation>
    </message>
    <message>
        <source>拍照扫描</source>
        <translation>Single-Shot Scan</translation>
    </message>
    <message>
        <source>拼接方式</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>指的是对处理后的网格模型再次贴上扫描仪所拍摄的RGB图片，使得模型颜色更加真实</source>
        <translation>The processed mesh is textured again with the RGB pictures the scanner took, so that the model's colours look real.</translation>
    </message>
    <message>
        <source>指的是预期扫描时相邻点云距离，点距越大，扫描时间越短，所需帧数越少；反之，点距越小，扫描时间越长，所需帧数越多。</source>
        <translation>The expected distance between neighbouring points of the scan. A larger spacing means a shorter scan and fewer frames; a smaller spacing means a longer scan and more frames.</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>未连接...</source>
        <translation>Not connected...</translation>
    </message>
    <message>
        <source>查看使用手册&gt;</source>
        <translation>View the manual &gt;</translation>
    </message>
    <message>
        <source>查看连接教程</source>
        <translation>View the connection tutorial</translation>
    </message>
    <message>
        <source>标准精度：标准精度扫描，模型处理速度较快，适合一般应用。</source>
        <translation>Standard accuracy: standard-accuracy scanning; the model is processed faster; suited to general use.</translation>
    </message>
    <message>
        <source>标记点拼接是根据贴在被扫描物体上或其周围的标记点进行扫描和拼接，适合几何特征不明显的物体，如回转体或平面物体。</source>
        <translation>Marker alignment scans and aligns by the markers stuck on or around the object; suited to objects with few geometric features, such as bodies of revolution or flat objects.</translation>
    </message>
    <message>
        <source>框架点拼接是根据贴在被扫描物体上或其周围的标记点先进行框架的生成，再扫描点云，适合几何特征不明显的大物体，如汽车或沙发，能提供更为精确的扫描结果。</source>
        <translation>Framework point alignment first builds a framework from the markers stuck on or around the object and then scans the point cloud; suited to large objects with few geometric features, such as cars or sofas, and gives more accurate results.</translation>
    </message>
    <message>
        <source>消除平面</source>
        <translation>Remove Planes</translation>
    </message>
    <message>
        <source>温度:</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>点击查看包围盒裁剪使用说明</source>
        <translation>Click to view the bounding-box clipping instructions</translation>
    </message>
    <message>
        <source>特征拼接是根据扫描物体形状的几何特征，进行自动拼接，适合几何特征明显的物体，不适合形状无特征的物体，如回转体或或平面物体。</source>
        <translation>Feature alignment aligns automatically by the geometric features of the object's shape; suited to objects with clear geometric features, not to featureless shapes such as bodies of revolution or flat objects.</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>续扫</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>转台自动摄影设置</source>
        <translation>Turntable auto-shot settings</translation>
    </message>
    <message>
        <source>连续扫描</source>
        <translation>Continuous Scan</translation>
    </message>
    <message>
        <source>选择扫描模式</source>
        <translation>Choose the scan mode.</translation>
    </message>
    <message>
        <source>通过调节深度相机的工作距离，确定数据采集的距离区间，去除冗余背景并突显扫描主体物。</source>
        <translation>Adjusting the depth camera's working distance sets the capture interval, which removes the background and isolates the object scanned.</translation>
    </message>
    <message>
        <source>预期点距</source>
        <translation>Expected Point Spacing</translation>
    </message>
    <message>
        <source>高精度：高精度扫描，模型后处理时间长，适合对建模有更高精度的需求。</source>
        <translation>High accuracy: high-accuracy scanning; post-processing takes longer; suited where the model must be more accurate.</translation>
    </message>
    <message>
        <source>高速：低精度高速扫描，适合人体及大物体扫描。</source>
        <translation>High speed: lower-accuracy, high-speed scanning; suited to bodies and large objects.</translation>
    </message>
</context>
</TS>
